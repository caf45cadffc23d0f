// The window's message box hook and ShowError.
#include "core/Error.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace tavrix {
namespace {

std::mutex g_hookMutex;
ErrorHandler g_handler;

void DefaultHandler(std::string_view text, std::string_view /*caption*/) {
    std::cerr << text << '\n';
}

}  // namespace

ErrorHandler SetErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(g_hookMutex);
    ErrorHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

void ReportError(std::string_view text, std::string_view caption) {
    ErrorHandler handler;
    {
        std::lock_guard lock(g_hookMutex);
        // The handler is copied so that it runs after the lock is released: one that itself
        // reports or installs a handler would otherwise deadlock on this mutex, and the copy stays
        // valid if another thread replaces the hook meanwhile.
        handler = g_handler;
    }
    if (handler)
        handler(text, caption);
    else
        DefaultHandler(text, caption);
}

std::string ShowErrorText(const char* message) {
    char text[260];
    // The result is cut to 259 characters, so a long message loses the code at its end first; a
    // null message counts as empty.
    std::snprintf(text, sizeof text, "%s Error Code: %d", message ? message : "", 0);
    return text;
}

void ShowError(const char* message) {
    tavrix::ReportError(ShowErrorText(message), "Error");
}

void ShowErrorW(const char* text, int code, const char* caption) {
    // Built as a string, so the code is kept however long the text is.
    const std::string full = std::string(text ? text : "") + " Error Code: " + std::to_string(code);
    tavrix::ReportError(full, caption ? caption : "");
}

}  // namespace tavrix
