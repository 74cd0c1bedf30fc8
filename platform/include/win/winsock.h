// Sockets: start-up, the handle type and closing, and the infrared family (device list, IAS
// queries, stream connections). Infrared peers are the device's `infrared_peer` settings, each
// reached over loopback TCP at its port.
#pragma once
#include "win/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAENOTSOCK 10038L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEAFNOSUPPORT 10047L
#define WSAENETDOWN 10050L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTUNREACH 10065L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L

// The host's socket headers (only the platform sees them, included before this one) have their
// own AF_IRDA and the same SOCK_STREAM.
#undef AF_IRDA
#define AF_IRDA 22
#ifndef SOCK_STREAM
#define SOCK_STREAM 1
#endif
#define SOL_IRLMP 255
#define IRLMP_ENUMDEVICES 16
#define IRLMP_IAS_QUERY 18

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Attribute types of an IAS answer.
#define IAS_ATTRIB_NO_CLASS 0x10
#define IAS_ATTRIB_NO_ATTRIB 0x00
#define IAS_ATTRIB_INT 0x01
#define IAS_ATTRIB_OCTETSEQ 0x02
#define IAS_ATTRIB_STR 0x03

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// The calls whose names the host's socket library shares live in a namespace of their own.
namespace wsock {
struct sockaddr {
    unsigned short sa_family;
    char sa_data[14];
};
} // namespace wsock

// 32 bytes: the family, the 4-byte device id and the service name ("LSAP-SEL<n>").
struct SOCKADDR_IRDA {
    unsigned short irdaAddressFamily;
    unsigned char irdaDeviceID[4];
    char irdaServiceName[25];
};
static_assert(sizeof(SOCKADDR_IRDA) == 32, "SOCKADDR_IRDA is 32 bytes");

// 28 bytes: the device id, its 8-bit name (not terminated when it fills all 22 bytes).
struct IRDA_DEVICE_INFO {
    unsigned char irdaDeviceID[4];
    char irdaDeviceName[22];
    unsigned char Reserved[2];
};
static_assert(sizeof(IRDA_DEVICE_INFO) == 28, "IRDA_DEVICE_INFO is 28 bytes");

// The answer to IRLMP_ENUMDEVICES: the count of records that follow.
struct DEVICELIST {
    ULONG numDevice;
    IRDA_DEVICE_INFO Device[1];
};

struct IAS_QUERY {
    unsigned char irdaDeviceID[4];
    char irdaClassName[61];
    char irdaAttribName[61];
    ULONG irdaAttribType;
    union {
        LONG irdaAttribInt;
        struct {
            LONG Len;
            unsigned char OctetSeq[1024];
        } irdaAttribOctetSeq;
        struct {
            LONG Len;
            ULONG CharSet;
            unsigned char UsrStr[256];
        } irdaAttribUsrStr;
    } irdaAttribute;
};

// Starts the use of sockets (versions 1.x and 2.x); the result is 0 or the error code.
WINBASEAPI int WSAStartup(WORD version_requested, LPWSADATA data);
// Ends one start-up; SOCKET_ERROR with WSANOTINITIALISED when none is active.
WINBASEAPI int WSACleanup();

#define WSOCKAPI __attribute__((visibility("default")))
namespace wsock {
// Only AF_IRDA with SOCK_STREAM (protocol 0) is offered.
WSOCKAPI SOCKET socket(int af, int type, int protocol);
WSOCKAPI int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
// Connects an infrared socket to a listed device's "LSAP-SEL<n>", n being that device's port.
WSOCKAPI int connect(SOCKET s, const sockaddr* name, int namelen);
// Both may transfer fewer bytes than asked.
WSOCKAPI int send(SOCKET s, const char* buf, int len, int flags);
WSOCKAPI int recv(SOCKET s, char* buf, int len, int flags);
// SD_RECEIVE wakes a blocked recv (it then fails with WSAESHUTDOWN); SD_SEND and SD_BOTH a send.
WSOCKAPI int shutdown(SOCKET s, int how);
} // namespace wsock
using namespace wsock;

// Closes a socket; SOCKET_ERROR with WSAENOTSOCK for anything that is not an open socket.
WINBASEAPI int closesocket(SOCKET s);
WINBASEAPI int WSAGetLastError();
WINBASEAPI void WSASetLastError(int error);
