// The room for decodes under an address-space limit: a claim holds the picture's bytes and
// the decoder's own on top, holds them while it lives (so a second decode finds less room),
// and gives them back when it goes (so a long batch never runs out of room).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/DecodeRoom.h"
#include "core/Errors.h"

using namespace tavrix;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

std::uint64_t MappedNow() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
}

// Runs check in a child process under an address-space limit of what the child has mapped
// plus 256 MiB; check gets that room and returns "" or what went wrong.
std::string UnderALimit(const std::function<std::string(std::uint64_t room)>& check) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string result;
        const std::uint64_t room = 256 * kMiB, limit = MappedNow() + room;
        const rlimit as{limit, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &as) != 0) {
            result = "setrlimit failed";
        } else {
            try {
                result = check(limit - MappedNow());
            } catch (const std::exception& e) {
                result = std::string("unexpected: ") + e.what();
            }
        }
        if (::write(out[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not end well";
    return result;
}

// Whether a claim of bytes can be had now; a refusal must be the out-of-memory kind that
// says it is about decoding.
bool Claims(std::uint64_t bytes, std::string* problem) {
    try {
        const CDecodeClaim claim(bytes);
        return true;
    } catch (const COutOfMemoryError& e) {
        if (std::string(e.what()).find("out of memory while decoding the picture") ==
            std::string::npos)
            *problem = std::string("a refusal saying ") + e.what();
        return false;
    }
}

}  // namespace

// Room R: a picture of R - 4 MiB (the decoder's share) - 2 MiB fits, one of R - 2 MiB does
// not though it alone would.
TEST(DecodeRoom, TheDecodersOwnBytesAreClaimedBesideThePicture) {
    EXPECT_EQ(UnderALimit([](std::uint64_t room) -> std::string {
                  std::string problem;
                  const std::uint64_t decoder = CDecodeClaim::kDecoderBytes;
                  if (decoder < 4 * kMiB) return "the decoder's share is under 4 MiB";
                  if (!Claims(room - decoder - 2 * kMiB, &problem)) return "a fitting claim failed";
                  if (Claims(room - 2 * kMiB, &problem))
                      return "a claim past the room with the decoder's share was granted";
                  return problem;
              }),
              "");
}

// While a claim of 60 % of the room is held a second one does not fit; when it goes, it
// does; and 500 claims of half the room one after another all fit.
TEST(DecodeRoom, ClaimsHoldTheirRoomWhileTheyLiveAndGiveItBack) {
    EXPECT_EQ(UnderALimit([](std::uint64_t room) -> std::string {
                  std::string problem;
                  const std::uint64_t part = room / 10 * 6 - CDecodeClaim::kDecoderBytes;
                  {
                      const CDecodeClaim held(part);
                      if (Claims(part, &problem)) return "a second claim was granted";
                  }
                  if (!Claims(part, &problem)) return "the room was not given back";
                  for (int k = 0; k < 500; ++k)
                      if (!Claims(room / 2, &problem))
                          return "claim " + std::to_string(k) + " of a long batch failed";
                  return problem;
              }),
              "");
}

// Without a limit every claim is granted, however large.
TEST(DecodeRoom, WithoutALimitEveryClaimFits) {
    EXPECT_EQ(UnderALimit([](std::uint64_t) -> std::string {
                  const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                  if (::setrlimit(RLIMIT_AS, &none) != 0) return "cannot lift the limit";
                  std::string problem;
                  if (!Claims(std::uint64_t(1) << 50, &problem)) return "a claim was refused";
                  return problem;
              }),
              "");
}
