// File: the stream over one open file, with its two faces ReadStream and WriteStream.
#pragma once

#include <cstdint>
#include <string>

// What a reader needs of a stream. Sizes and positions are 32-bit.
class ReadStream {
public:
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // Moves by a signed distance; returns the distance actually moved.
    virtual int32_t skip(int32_t distance) = 0;
    virtual bool is_open() const = 0;
    virtual uint32_t size() = 0;
    virtual bool seek(uint32_t position) = 0;
    virtual uint32_t position() = 0;

protected:
    ~ReadStream() = default;
};

// What a writer needs of a stream.
class WriteStream {
public:
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    virtual bool is_open() const = 0;
    virtual uint32_t size() = 0;
    virtual bool seek(uint32_t position) = 0;
    virtual uint32_t position() = 0;

protected:
    ~WriteStream() = default;
};

// A file opened by path (macros expanded) with read sharing only. Failures show as 0, false or a
// closed file; nothing is logged.
class File : public ReadStream, public WriteStream {
public:
    // Open modes.
    static constexpr int mode_read = 0; // existing file only
    static constexpr int mode_write = 1; // created, or emptied when it exists
    static constexpr int mode_append = 2; // created when missing, position at the end
    static constexpr int mode_read_write = 3; // created when missing (any other value too)

    File(const std::u16string& path, int mode);
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint32_t read(void* buffer, uint32_t count) override;
    int32_t skip(int32_t distance) override;
    bool is_open() const override;
    uint32_t size() override;
    bool seek(uint32_t position) override;
    uint32_t position() override;
    uint32_t write(const void* buffer, uint32_t count) override;

    // Sets the end of the file at an absolute position.
    bool truncate(uint32_t position);
    void flush();
    bool close();

private:
    void* m_handle;
};
