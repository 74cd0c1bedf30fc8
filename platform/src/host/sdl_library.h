// SDL, opened with dlopen when first used, so that a process that shows no window and plays no sound
// through the host never loads it, nor the display stack beneath it. The functions the platform calls
// are bound into a table and reached by their own names: a file includes this header in place of
// <SDL.h> and calls them as before. While SDL cannot be opened, initialising fails with the loader's
// message (SDL_GetError) and nothing else is reached.
#pragma once

#include <SDL.h>

// Every SDL function the platform calls (a macro of SDL's that calls one counts: SDL_zero).
#define WAVORIUM_SDL_FUNCTIONS(F)                                                                            \
    F(SDL_CaptureMouse)                                                                                      \
    F(SDL_ClearQueuedAudio)                                                                                  \
    F(SDL_CloseAudioDevice)                                                                                  \
    F(SDL_CreateRenderer)                                                                                    \
    F(SDL_CreateTexture)                                                                                     \
    F(SDL_CreateWindow)                                                                                      \
    F(SDL_DequeueAudio)                                                                                      \
    F(SDL_DestroyRenderer)                                                                                   \
    F(SDL_DestroyTexture)                                                                                    \
    F(SDL_DestroyWindow)                                                                                     \
    F(SDL_GetError)                                                                                          \
    F(SDL_GetQueuedAudioSize)                                                                                \
    F(SDL_InitSubSystem)                                                                                     \
    F(SDL_OpenAudioDevice)                                                                                   \
    F(SDL_PauseAudioDevice)                                                                                  \
    F(SDL_PollEvent)                                                                                         \
    F(SDL_PushEvent)                                                                                         \
    F(SDL_QueueAudio)                                                                                        \
    F(SDL_Quit)                                                                                              \
    F(SDL_QuitSubSystem)                                                                                     \
    F(SDL_RenderClear)                                                                                       \
    F(SDL_RenderCopy)                                                                                        \
    F(SDL_RenderPresent)                                                                                     \
    F(SDL_SetHint)                                                                                           \
    F(SDL_SetWindowSize)                                                                                     \
    F(SDL_SetTextureBlendMode)                                                                               \
    F(SDL_StartTextInput)                                                                                    \
    F(SDL_StopTextInput)                                                                                     \
    F(SDL_UpdateTexture)                                                                                     \
    F(SDL_WaitEvent)                                                                                         \
    F(SDL_WaitEventTimeout)                                                                                  \
    F(SDL_memset)

namespace platform::host {

struct SdlFunctions {
#define WAVORIUM_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    WAVORIUM_SDL_FUNCTIONS(WAVORIUM_SDL_MEMBER)
#undef WAVORIUM_SDL_MEMBER
};

// The table, SDL opened at the first call.
const SdlFunctions& sdl();

} // namespace platform::host

// The names, for the files that call SDL (the loader itself binds the table under them).
#ifndef WAVORIUM_SDL_TABLE_ONLY
#define SDL_CaptureMouse ::platform::host::sdl().SDL_CaptureMouse
#define SDL_ClearQueuedAudio ::platform::host::sdl().SDL_ClearQueuedAudio
#define SDL_CloseAudioDevice ::platform::host::sdl().SDL_CloseAudioDevice
#define SDL_CreateRenderer ::platform::host::sdl().SDL_CreateRenderer
#define SDL_CreateTexture ::platform::host::sdl().SDL_CreateTexture
#define SDL_CreateWindow ::platform::host::sdl().SDL_CreateWindow
#define SDL_DequeueAudio ::platform::host::sdl().SDL_DequeueAudio
#define SDL_DestroyRenderer ::platform::host::sdl().SDL_DestroyRenderer
#define SDL_DestroyTexture ::platform::host::sdl().SDL_DestroyTexture
#define SDL_DestroyWindow ::platform::host::sdl().SDL_DestroyWindow
#define SDL_GetError ::platform::host::sdl().SDL_GetError
#define SDL_GetQueuedAudioSize ::platform::host::sdl().SDL_GetQueuedAudioSize
#define SDL_InitSubSystem ::platform::host::sdl().SDL_InitSubSystem
#define SDL_OpenAudioDevice ::platform::host::sdl().SDL_OpenAudioDevice
#define SDL_PauseAudioDevice ::platform::host::sdl().SDL_PauseAudioDevice
#define SDL_PollEvent ::platform::host::sdl().SDL_PollEvent
#define SDL_PushEvent ::platform::host::sdl().SDL_PushEvent
#define SDL_QueueAudio ::platform::host::sdl().SDL_QueueAudio
#define SDL_Quit ::platform::host::sdl().SDL_Quit
#define SDL_QuitSubSystem ::platform::host::sdl().SDL_QuitSubSystem
#define SDL_RenderClear ::platform::host::sdl().SDL_RenderClear
#define SDL_RenderCopy ::platform::host::sdl().SDL_RenderCopy
#define SDL_RenderPresent ::platform::host::sdl().SDL_RenderPresent
#define SDL_SetHint ::platform::host::sdl().SDL_SetHint
#define SDL_SetWindowSize ::platform::host::sdl().SDL_SetWindowSize
#define SDL_SetTextureBlendMode ::platform::host::sdl().SDL_SetTextureBlendMode
#define SDL_StartTextInput ::platform::host::sdl().SDL_StartTextInput
#define SDL_StopTextInput ::platform::host::sdl().SDL_StopTextInput
#define SDL_UpdateTexture ::platform::host::sdl().SDL_UpdateTexture
#define SDL_WaitEvent ::platform::host::sdl().SDL_WaitEvent
#define SDL_WaitEventTimeout ::platform::host::sdl().SDL_WaitEventTimeout
#define SDL_memset ::platform::host::sdl().SDL_memset
#endif
