/*
 * The C ABI between the host program and the application module.
 *
 * The host loads the module (data/app.so) at run time and looks up one symbol,
 * OrvGetEmbedderApi, which fills a table of function pointers. No C++ type crosses this
 * boundary: strings are UTF-8, buffers are pointer + size, callbacks carry a user pointer.
 * All functions are called on the host's main thread (the thread that created the engine).
 *
 * Versioning: the host passes the ABI version it was built against; the module refuses a
 * version it does not speak. Structs start with struct_size so fields can be appended.
 * For the function table the host sets struct_size to the room it has; the module fills at
 * most that much and sets struct_size to what it filled. Every entry up to
 * ORV_EMBEDDER_API_CORE_SIZE is required; an entry appended after it may be missing (beyond
 * struct_size, or NULL): test it with ORV_EMBEDDER_API_HAS before calling it.
 *
 * Messages
 * --------
 * The messenger carries binary messages on named channels in both directions. A message
 * sent by the host on channel C reaches the module's handler for C, and the other way round.
 * Every received message comes with a response handle that must be answered exactly once
 * (messenger_respond); an empty response (NULL, 0) means "not implemented".
 *
 * Standard method codec (the bytes on a method channel)
 * -----------------------------------------------------
 * Value  = tag byte, then the payload; integers little-endian:
 *   0x00 null
 *   0x01 true
 *   0x02 false
 *   0x03 int32    4 bytes
 *   0x04 int64    8 bytes
 *   0x06 double   8 bytes, IEEE-754 binary64
 *   0x07 string   size, then that many bytes of UTF-8
 *   0x0C list     size, then that many values
 *   0x0D map      size, then that many (key value, value) pairs, in order
 * Size   = one byte 0..253 is the size itself; 254 is followed by a uint16;
 *          255 is followed by a uint32.
 * Method call       = value string (method name), then one value (the argument).
 * Success envelope  = byte 0x00, then the result value.
 * Error envelope    = byte 0x01, then string code, message (string or null), details (value).
 * Not implemented   = the empty message (zero bytes).
 * A buffer is malformed when it ends early, has an unknown tag, a size larger than the
 * bytes left, nesting deeper than 64 levels, or bytes left over after the last value.
 * Decoding a malformed call never reads outside the buffer; the receiving method channel
 * answers it with "not implemented".
 */
#ifndef ORV_EMBEDDER_H_
#define ORV_EMBEDDER_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_EMBEDDER_ABI_VERSION 1u
#define ORV_GET_EMBEDDER_API_SYMBOL "OrvGetEmbedderApi"

#if defined(_WIN32)
#define ORV_EMBEDDER_EXPORT __declspec(dllexport)
#else
#define ORV_EMBEDDER_EXPORT __attribute__((visibility("default")))
#endif

typedef struct OrvEngine OrvEngine;
typedef struct OrvMessenger OrvMessenger;
typedef struct OrvMessageResponse OrvMessageResponse;

/* The engine project: where the module's data lies and what its entry point receives. */
typedef struct OrvProject {
  size_t struct_size;
  const char* assets_path;   /* data/<asset folder> */
  const char* icu_data_path; /* data/icudtl.dat */
  const char* module_path;   /* data/app.so */
  size_t argument_count;
  const char* const* arguments; /* every host argument after the program name, in order */
} OrvProject;

typedef enum OrvViewKind {
  /* A native window (HWND on Windows) for the host to re-parent into its own window. */
  ORV_VIEW_NATIVE_WINDOW = 0,
  /* A toolkit widget (QWidget*) of the process's one Qt instance, for a Qt host. */
  ORV_VIEW_TOOLKIT_WIDGET = 1
} OrvViewKind;

typedef struct OrvView {
  OrvViewKind kind;
  void* handle; /* NULL when the engine has no view */
} OrvView;

/* A reply to a sent message; (NULL, 0) is the empty reply. Called at most once. */
typedef void (*OrvReplyCallback)(const uint8_t* data, size_t size, void* user_data);
/* An incoming message; answer `response` exactly once with messenger_respond. */
typedef void (*OrvMessageCallback)(const char* channel, const uint8_t* data, size_t size,
                                   OrvMessageResponse* response, void* user_data);
typedef void (*OrvVoidCallback)(void* user_data);

/* What the host's window tells of the application's visibility to the student. */
typedef enum OrvAppLifecycleState {
  /* Shown or restored, in front again. */
  ORV_APP_LIFECYCLE_RESUMED = 0,
  /* Hidden or minimised: the student no longer sees the application. */
  ORV_APP_LIFECYCLE_PAUSED = 1
} OrvAppLifecycleState;

typedef struct OrvEmbedderApi {
  size_t struct_size;
  uint32_t abi_version;

  /* Creates the engine for the project with a client area of width x height physical
   * pixels, runs the module's entry point and builds its root view. NULL on failure. */
  OrvEngine* (*engine_create)(const OrvProject* project, int32_t width, int32_t height);
  /* Tears the engine down; the view and messenger are invalid afterwards. */
  void (*engine_destroy)(OrvEngine* engine);
  OrvView (*engine_get_view)(OrvEngine* engine);
  OrvMessenger* (*engine_get_messenger)(OrvEngine* engine);
  /* Calls `callback` once, after the next frame of the view has been drawn. */
  void (*engine_set_next_frame_callback)(OrvEngine* engine, OrvVoidCallback callback,
                                         void* user_data);
  /* Offers a message of the host's top-level window to the engine (Windows). Returns true
   * when the engine handled it, with its result in *result. */
  bool (*engine_handle_top_level_window_message)(OrvEngine* engine, void* window,
                                                 uint32_t message, uint64_t wparam,
                                                 int64_t lparam, int64_t* result);
  /* The system's fonts changed: reload them. */
  void (*engine_reload_system_fonts)(OrvEngine* engine);
  /* For hosts whose loop is the toolkit's: runs it until engine_quit; returns its code. */
  int (*engine_run)(OrvEngine* engine);
  void (*engine_quit)(OrvEngine* engine, int exit_code);

  /* Sends a message to the module's handler for `channel`. `reply` may be NULL. Returns
   * false when the message could not be delivered (the reply is then never called). */
  bool (*messenger_send)(OrvMessenger* messenger, const char* channel, const uint8_t* data,
                         size_t size, OrvReplyCallback reply, void* user_data);
  /* Sets (or with NULL clears) the host's handler for messages the module sends. */
  void (*messenger_set_handler)(OrvMessenger* messenger, const char* channel,
                                OrvMessageCallback handler, void* user_data);
  /* Answers one received message; the handle is invalid afterwards. */
  void (*messenger_respond)(OrvMessenger* messenger, OrvMessageResponse* response,
                            const uint8_t* data, size_t size);

  /* ---- appended entries; a module may lack them ---- */

  /* The host window was hidden or minimised (PAUSED), or shown or restored (RESUMED). The
   * host sends changes only, from its own window's messages or events. */
  void (*engine_notify_lifecycle)(OrvEngine* engine, OrvAppLifecycleState state);
} OrvEmbedderApi;

/* The size of the entries every module fills. */
#define ORV_EMBEDDER_API_CORE_SIZE offsetof(OrvEmbedderApi, engine_notify_lifecycle)

/* Whether the table `api` (a pointer) holds the appended entry `member`. */
#define ORV_EMBEDDER_API_HAS(api, member)                                               \
  ((api)->struct_size >= offsetof(OrvEmbedderApi, member) + sizeof((api)->member) && \
   (api)->member != NULL)

/* Fills *api for the requested ABI version; false when the module does not speak it. */
typedef bool (*OrvGetEmbedderApiFn)(uint32_t abi_version, OrvEmbedderApi* api);

#ifdef __cplusplus
}
#endif

#endif /* ORV_EMBEDDER_H_ */
