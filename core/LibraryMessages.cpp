// Leptonica makes its libpng and libjpeg decoders with the libraries' own message handlers,
// which print to stderr. The two calls that make them are taken over here, and the decoders
// made with handlers of ours that note an error for this thread (and libjpeg's first
// warning, which makes Leptonica refuse the picture) and drop libpng's warnings:
//   - png_create_read_struct: the decoder is made through png_create_read_struct_2 with our
//     error and warning functions; an error ends the decode as libpng's own does (a jump to
//     the decoder's jump buffer).
//   - jpeg_std_error: libjpeg's own table, with its message output and warning handler ours.
// With the shared libraries, the definitions below come before the libraries' own in the
// dynamic linker's order (png_create_read_struct is weak for the static case only; the real
// jpeg_std_error is found as the next definition). A program that links the libraries'
// archives (cmake/StaticImageLibs.cmake) is linked with --wrap for both names, so that
// Leptonica's calls reach the __wrap_ functions and the libraries' definitions win over the
// weak ones here.
#include "core/LibraryMessages.h"

#include "core/PerThread.h"

#include <dlfcn.h>
#include <png.h>

#include <cstdio>

#include <jpeglib.h>

namespace tavrix::detail {
namespace {

struct SLibraryMessage;
struct SLibraryWarning;

// This thread's noted errors, and the warning that fails a read when no error says more
// (PerThread: no thread_local destructor for glibc to register when memory is short).
std::string& Message() {
    return PerThread<std::string, SLibraryMessage>();
}
std::string& Warning() {
    return PerThread<std::string, SLibraryWarning>();
}

// Called from the decoders' C frames, so nothing may be thrown through them: a message that
// cannot be kept for want of memory is dropped.
void Note(const char* decoder, const char* text, std::string& (*kept)() = Message) noexcept {
    try {
        std::string& message = kept();
        if (message.size() > 1000) return;  // a decoder that repeats itself says it once
        message += message.empty() ? " (" : "; ";
        message += decoder;
        message += ": ";
        message += text;
    } catch (...) {
    }
}

extern "C" void PngError(png_structp png, png_const_charp text) {
    Note("the PNG decoder", text);
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

extern "C" void JpegOutput(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    Note("the JPEG decoder", text);
}

// A warning (level -1: data cut short or damaged, which the decoder fills in) is counted
// as libjpeg's own handler counts it, so that Leptonica refuses the picture as it does with
// that handler, and noted for the message; traces are dropped. Errors reach output_message
// through the error handler the caller installs.
extern "C" void JpegEmit(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (cinfo->err->num_warnings++ > 0) return;  // the first says what went wrong
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    Note("the JPEG decoder", text, Warning);
}

png_structp MakePngReader(png_const_charp version, png_voidp errorPtr, png_error_ptr errorFn,
                          png_error_ptr warnFn) {
    return png_create_read_struct_2(version, errorPtr, errorFn ? errorFn : PngError,
                                    warnFn ? warnFn : PngWarning, nullptr, nullptr, nullptr);
}

jpeg_error_mgr* Quieten(jpeg_error_mgr* err) {
    if (err) {
        err->output_message = JpegOutput;
        err->emit_message = JpegEmit;
    }
    return err;
}

}  // namespace

void ClearLibraryMessage() {
    Message().clear();
    Warning().clear();
}

std::string LibraryMessageSuffix() {
    const std::string& message = Message().empty() ? Warning() : Message();
    return message.empty() ? std::string() : message + ")";
}

}  // namespace tavrix::detail

using tavrix::detail::MakePngReader;
using tavrix::detail::Quieten;

extern "C" {

__attribute__((weak, visibility("default"))) png_structp png_create_read_struct(
    png_const_charp version, png_voidp errorPtr, png_error_ptr errorFn, png_error_ptr warnFn) {
    return MakePngReader(version, errorPtr, errorFn, warnFn);
}

__attribute__((weak, visibility("default"))) jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
    using Fn = jpeg_error_mgr* (*)(jpeg_error_mgr*);
    static const auto next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "jpeg_std_error"));
    return Quieten(next ? next(err) : err);
}

// Reached only in a program linked with --wrap=png_create_read_struct,--wrap=jpeg_std_error.
png_structp __wrap_png_create_read_struct(png_const_charp version, png_voidp errorPtr,
                                          png_error_ptr errorFn, png_error_ptr warnFn) {
    return MakePngReader(version, errorPtr, errorFn, warnFn);
}

__attribute__((weak)) jpeg_error_mgr* __real_jpeg_std_error(jpeg_error_mgr* err);

jpeg_error_mgr* __wrap_jpeg_std_error(jpeg_error_mgr* err) {
    return Quieten(__real_jpeg_std_error(err));
}
}
