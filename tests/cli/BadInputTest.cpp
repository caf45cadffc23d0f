// Careless and hostile input to the real tavrix program: every case has a clear message on
// stderr and its exit code, nothing is lost or overwritten, nothing blocks, nothing aborts.
// The cases are the rows of the bad-input table in the README.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"
#include "core/PageImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSets.h"
#include "training/SampleFile.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// How the program is started: where its standard output goes and what limits it has.
struct SStart {
    enum EStdout { Pipe, Device, Closed, PipeClosedAtOnce } out = Pipe;
    std::string device;  // the file standard output goes to, with Device
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t memoryLimit = RLIM_INFINITY;
    std::string fault;       // TAVRIX_TEST_FAULT
    std::string stdinBytes;  // given through a pipe as standard input (at most 64 KiB)
};

SStart Start(SStart::EStdout out) {
    SStart start;
    start.out = out;
    return start;
}

struct SRun {
    int code = -1;   // exit code, or -1 when a signal ended the program
    int signal = 0;  // the signal that ended it
    std::string out, err;
};

// Runs tavrix with args in dir; output and errors come back through pipes, so that a file
// size limit applies only to the files the program writes. An alarm ends a program that
// blocks.
SRun RunTavrix(const fs::path& dir, const std::vector<std::string>& args,
               const SStart& start = {}) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        switch (start.out) {
            case SStart::Pipe:
                ::dup2(outPipe[1], 1);
                break;
            case SStart::Device: {
                const int fd = ::open(start.device.c_str(), O_WRONLY);
                if (fd < 0) ::_exit(126);
                ::dup2(fd, 1);
                break;
            }
            case SStart::Closed:
                ::close(1);
                break;
            case SStart::PipeClosedAtOnce:
                ::close(outPipe[0]);
                ::dup2(outPipe[1], 1);
                break;
        }
        ::dup2(errPipe[1], 2);
        if (!start.stdinBytes.empty()) {
            int in[2];  // the bytes fit the pipe's buffer: written before the program starts
            if (::pipe(in) != 0 ||
                ::write(in[1], start.stdinBytes.data(), start.stdinBytes.size()) !=
                    ssize_t(start.stdinBytes.size()))
                ::_exit(126);
            ::close(in[1]);
            ::dup2(in[0], 0);
            ::close(in[0]);
        }
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd > 2) ::close(fd);
        const rlimit size{start.fileSizeLimit, start.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        const rlimit memory{start.memoryLimit, start.memoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        if (!start.fault.empty()) ::setenv("TAVRIX_TEST_FAULT", start.fault.c_str(), 1);
        ::signal(SIGPIPE, SIG_IGN);  // the program must restore the quiet end itself
        ::alarm(120);
        std::vector<char*> argv{const_cast<char*>(TAVRIX_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TAVRIX_EXE, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (start.out == SStart::PipeClosedAtOnce) ::close(outPipe[0]);
    SRun run;
    pollfd fds[2] = {{start.out == SStart::PipeClosedAtOnce ? -1 : outPipe[0], POLLIN, 0},
                     {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[65536];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
            } else {
                sinks[k]->append(buf, std::size_t(n));
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

// The bytes of a PNG whose header says 16384 x 16384 pixels of 16-bit RGBA (2 GiB of
// pixels), with no picture data after it: only the header can be read.
std::string HugePngHeader() {
    const auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(std::uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    const std::string ihdr = be32(16384) + be32(16384) + std::string{16, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

class BadInputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("tavrix-bad-input-" + std::to_string(::getpid()));
        fs::remove_all(s_dir);
        fs::create_directories(s_dir / "models");
        const fs::path bin = fs::path(TAVRIX_EXE).parent_path();
        for (const char* set : {"DigitsFa.MCS", "CharsFa.MCS"})
            fs::copy_file(bin / set, s_dir / "models" / set);
        fs::copy_file(fs::path(TAVRIX_SOURCE_DIR) / "samples/digits-page-1.png",
                      s_dir / "page.png");
        // 30 synthetic digits of three classes: a bar, a box, a cross.
        std::vector<tavrix::SSample> samples(30);
        std::vector<const tavrix::SSample*> p;
        for (int i = 0; i < 30; ++i) {
            tavrix::SSample& s = samples[std::size_t(i)];
            s.nLabel = i % 3;
            const int n = 8 + i % 5;
            s.image.init(n, n, true, 0);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    s.image(r, c) =
                        (s.nLabel == 0 && c == n / 2) ||
                        (s.nLabel == 1 && (r == 0 || r == n - 1 || c == 0 || c == n - 1)) ||
                        (s.nLabel == 2 && (r == c || r + c == n - 1));
            p.push_back(&s);
        }
        tavrix::WriteFileBytes((s_dir / "data.cdb").string(), tavrix::EncodeDigitSamples(p));
        // Model sets that do not fit the digit reader: too many inputs, too few, 36 classes.
        std::vector<std::string> digits, letters;
        for (int k = 0; k < 36; ++k) (k < 10 ? digits : letters).push_back(std::to_string(k));
        letters.insert(letters.begin(), digits.begin(), digits.end());
        const std::vector<SConstantMember> ten = {{std::vector<double>(10, 0.5), 0.1}};
        const std::vector<SConstantMember> all = {{std::vector<double>(36, 0.5), 0.1}};
        const struct {
            const char* dir;
            int inputs;
            const std::vector<SConstantMember>& members;
            const std::vector<std::string>& labels;
        } unfit[] = {
            {"wide", 1001, ten, digits}, {"narrow", 10, ten, digits}, {"36", 337, all, letters}};
        for (const auto& u : unfit) {
            fs::create_directories(s_dir / u.dir);
            ASSERT_TRUE(WriteConstantSet((s_dir / u.dir / "DigitsFa.MCS").string(), u.inputs,
                                         u.members, u.labels));
            fs::copy_file(s_dir / "models/CharsFa.MCS", s_dir / u.dir / "CharsFa.MCS");
        }
        {  // a set that fits, but with a weight that is not a number
            const std::string path = (s_dir / "nan/DigitsFa.MCS").string();
            fs::create_directories(s_dir / "nan");
            ASSERT_TRUE(WriteConstantSet(path, 337, ten, digits));
            CMCS set;
            ASSERT_EQ(set.LoadSet(path), 1);
            dynamic_cast<CMLP&>(*set.m_pMembers[0]).m_W[0](0, 0) =
                std::numeric_limits<double>::quiet_NaN();
            ASSERT_NO_THROW(set.SaveSet(path));
            fs::copy_file(s_dir / "models/CharsFa.MCS", s_dir / "nan/CharsFa.MCS");
        }
        // A comb 16384 wide: a bar 4 rows high with 8192 teeth of 60 rows standing on it,
        // one region of 4 x 16384 + 8192 x 60 = 557056 pixels.
        CPageImage comb;
        comb.Create(16384, 64, 1);  // palette (black, white): bit set = white
        for (std::uint32_t y = 0; y < 64; ++y) {
            std::uint8_t* row = comb.GetBits(63 - y);
            for (std::uint32_t x = 0; x < 16384; ++x)
                if (y < 60 && x % 2 == 1) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
        ASSERT_NO_THROW(comb.Save((s_dir / "comb.png").string()));
        // A large page with little ink: holding it takes tens of megabytes.
        CPageImage big;
        big.Create(4096, 4096, 1);
        for (std::uint32_t y = 0; y < 4096; ++y) {
            std::uint8_t* row = big.GetBits(y);
            std::fill_n(row, big.GetEffWidth(), 0xFF);
            if (y % 512 < 20)
                for (std::uint32_t x = 0; x < 4096; x += 512) std::fill_n(row + x / 8, 3, 0x00);
        }
        ASSERT_NO_THROW(big.Save((s_dir / "big.png").string()));
        std::ofstream(s_dir / "huge.png", std::ios::binary) << HugePngHeader();
        {  // pictures cut short: a PNG in half, a JPEG inside its scan and inside its header
            const std::string png = Slurp(s_dir / "page.png");
            std::ofstream(s_dir / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
            CPageImage grey;
            grey.Create(256, 256, 8);
            for (std::uint32_t y = 0; y < 256; ++y)
                for (std::uint32_t x = 0; x < 256; ++x) grey.GetBits(y)[x] = std::uint8_t(x ^ y);
            ASSERT_NO_THROW(grey.Save((s_dir / "whole.jpg").string()));
            const std::string jpeg = Slurp(s_dir / "whole.jpg");
            fs::remove(s_dir / "whole.jpg");
            std::ofstream(s_dir / "cut-scan.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
            std::ofstream(s_dir / "cut-header.jpg", std::ios::binary) << jpeg.substr(0, 100);
        }
        ASSERT_EQ(::mkfifo((s_dir / "fifo").c_str(), 0600), 0);
        // Model folders whose digit set is a FIFO, or a link that cannot be followed.
        for (const char* dir : {"fifo-models", "loop-models"}) fs::create_directories(s_dir / dir);
        ASSERT_EQ(::mkfifo((s_dir / "fifo-models/DigitsFa.MCS").c_str(), 0600), 0);
        fs::create_symlink("DigitsFa.MCS", s_dir / "loop-models/DigitsFa.MCS");
        fs::create_symlink("loop-b", s_dir / "loop-a");
        fs::create_symlink("loop-a", s_dir / "loop-b");
        fs::create_symlink("data.cdb", s_dir / "data-link.cdb");
        fs::create_hard_link(s_dir / "page.png", s_dir / "page-hard.png");
        // Names that are not valid UTF-8: a lone 0xFF byte and a cut two-byte sequence.
        fs::copy_file(s_dir / "page.png", s_dir / "p\xff\xc3.png");
        fs::copy_file(s_dir / "models/DigitsFa.MCS", s_dir / "set\xfe.MCS");
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    // The training options that make a tiny set quickly.
    static std::vector<std::string> Train(const std::string& output) {
        return {"train", "digits",   "--data", "data.cdb", "-o", output,   "--members",
                "1",     "--hidden", "2",      "--epochs", "1",  "--jobs", "1"};
    }
    // Reading digits of page.png with the model folder models, then the extra arguments.
    static std::vector<std::string> Digits(const std::string& models,
                                           const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"digits", "--models", models, "page.png"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // Evaluating the digit set of models on the sample file data.
    static std::vector<std::string> Eval(const std::string& models, const std::string& data) {
        return {"eval", "digits", "--models", models, "--data", data};
    }
    // The files in the directory, so that a temporary file left behind shows.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(s_dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each row: what is wrong, the command, how it is started, the exit code and a piece of
    // the message.
    struct SCase {
        std::string what;
        std::vector<std::string> args;
        int code;
        std::string inStderr;
        SStart start = {};
    };
    // Runs the rows; the inputs must be byte-identical afterwards and nothing may be left
    // behind.
    static void RunCases(const std::vector<SCase>& cases) {
        const std::string data = Slurp(s_dir / "data.cdb"), page = Slurp(s_dir / "page.png"),
                          set = Slurp(s_dir / "models/DigitsFa.MCS");
        const std::vector<std::string> names = Names();
        for (const SCase& c : cases) {
            const SRun run = RunTavrix(s_dir, c.args, c.start);
            EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.err;
            EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.what << "\n" << run.err;
            if (c.code >= 2) {
                EXPECT_EQ(run.out, "") << c.what;
            }
        }
        EXPECT_EQ(Slurp(s_dir / "data.cdb"), data);
        EXPECT_EQ(Slurp(s_dir / "page.png"), page);
        EXPECT_TRUE(Slurp(s_dir / "models/DigitsFa.MCS") == set);
        EXPECT_TRUE(fs::is_fifo(s_dir / "fifo"));
        fs::remove(s_dir / "new.MCS");
        EXPECT_EQ(Names(), names);  // nothing new, nothing left behind
    }

    static fs::path s_dir;
};
fs::path BadInputTest::s_dir;

// Each row: what is wrong, the command, how it is started, the exit code and a piece of the
// message. Inputs named in the row must be byte-identical afterwards.
TEST_F(BadInputTest, EveryCaseEndsWithItsMessageAndExitCode) {
    const std::vector<SCase> cases = {
        {"-o is a FIFO", Train("fifo"), 2, "\"fifo\" is not a regular file"},
        {"-o is a directory", Train("models"), 2, "\"models\" is a directory"},
        {"-o names the --data file", Train("data.cdb"), 2,
         "-o \"data.cdb\" is the same file as the input \"data.cdb\""},
        {"-o names the --data file through a link", Train("data-link.cdb"), 2,
         "is the same file as the input \"data.cdb\""},
        {"--annotate names the image", Digits("models", {"--annotate", "page.png"}), 2,
         "--annotate \"page.png\" is the same file as the input \"page.png\""},
        {"--annotate names the image through a hard link",
         Digits("models", {"--annotate", "page-hard.png"}), 2,
         "is the same file as the input \"page.png\""},
        {"--annotate names a model set the read uses",
         Digits("models", {"--annotate", "models/DigitsFa.MCS"}), 2,
         "--annotate \"models/DigitsFa.MCS\" is the same file as the input"},
        {"-o and --annotate name one new file",
         Digits("models", {"--annotate", "both.png", "-o", "both.png"}), 2,
         "-o \"both.png\" and --annotate \"both.png\" name the same file"},
        {"-o and --annotate name one new file in two spellings",
         Digits("models", {"--annotate", "./models/../both.png", "-o", "both.png"}), 2,
         "-o \"both.png\" and --annotate \"./models/../both.png\" name the same file"},
        {"standard output is closed",
         {"regions", "page.png"},
         1,
         "cannot write the standard output: Bad file descriptor",
         Start(SStart::Closed)},
        {"--data is a directory (eval)", Eval("models", "models"), 5,
         "models: is a directory, not a sample file"},
        {"--data is a directory (train)",
         {"train", "digits", "--data", "models", "-o", "new.MCS"},
         5,
         "models: is a directory, not a sample file"},
        {"--data is an endless device", Eval("models", "/dev/zero"), 5,
         "/dev/zero: is not a regular file"},
        {"--data is a FIFO",
         {"train", "digits", "--data", "fifo", "-o", "new.MCS"},
         5,
         "fifo: is not a regular file"},
        {"--models is a FIFO", Eval("fifo", "data.cdb"), 4,
         "cannot read the model set \"fifo\": it is not a regular file"},
        {"the page is a loop of links",
         {"regions", "loop-a"},
         3,
         "cannot read image \"loop-a\": the file cannot be opened: its name goes through too "
         "many symbolic links"},
        {"the model set cannot be opened", Eval("loop-a", "data.cdb"), 4,
         "cannot read the model set \"loop-a\": Too many levels of symbolic links"},
        {"model set members take more inputs than the features give", Digits("wide"), 4,
         "File \"DigitsFa.MCS\": member 1 takes 1001 inputs, the features give 337."},
        {"model set members take fewer inputs than the features give", Digits("narrow"), 4,
         "File \"DigitsFa.MCS\": member 1 takes 10 inputs, the features give 337."},
        {"a model set with a weight that is not a number", Digits("nan"), 4,
         "File \"DigitsFa.MCS\": member 1 holds a weight that is not finite"},
        {"a 36-class set in the digit slot", Digits("36"), 4,
         "File \"DigitsFa.MCS\": member 1 gives 36 outputs, the label table has 10 classes."},
        {"the digit set is a FIFO (read commands)", Digits("fifo-models"), 4,
         "File \"DigitsFa.MCS\" could not be loaded: it is not a regular file"},
        {"the digit set cannot be opened (read commands)", Digits("loop-models"), 4,
         "File \"DigitsFa.MCS\" could not be loaded: Too many levels of symbolic links."},
        {"a page whose header asks for more memory than the budget (16384 x 16384, 16-bit RGBA)",
         {"regions", "huge.png"},
         3,
         "the picture (16384 x 16384) needs about 3328 MiB to read, more than the limit of 1024 "
         "MiB"},
        {"a page over a budget lowered with --memory-budget",
         {"regions", "--memory-budget", "2", "page.png"},
         3,
         "more than the limit of 2 MiB"},
        {"the image is a stream without end",
         {"regions", "/dev/zero"},
         3,
         "cannot read image \"/dev/zero\": the stream holds more than 256 MiB"},
        {"--memory-budget below 1 MiB",
         {"regions", "--memory-budget", "0", "page.png"},
         2,
         "--memory-budget: Value 0 not in range"},
        {"--scale is not a number",
         {"features", "--scale", "nan", "page.png"},
         2,
         "--scale: must be a finite number above 0"},
        {"--scale is infinite", {"features", "--scale", "inf", "page.png"}, 2, "finite number"},
        {"--scale is negative", {"features", "--scale", "-2", "page.png"}, 2, "finite number"},
    };
    RunCases(cases);
}

// Devices as outputs, made in the test's own directory (the machine's /dev/null or /dev/full
// would be at stake if the refusal broke): a device named by -o is refused and stays a
// device; standard output on a full device is a failure with its message.
TEST_F(BadInputTest, DevicesAsOutputsAreRefusedOrFail) {
    const fs::path null = s_dir / "null", full = s_dir / "full";
    std::string why = tavrix::test::MakeCharDevice(null, tavrix::test::kNullMinor);
    if (why.empty()) why = tavrix::test::MakeCharDevice(full, tavrix::test::kFullMinor);
    if (why.empty() && ::access(full.c_str(), W_OK) != 0)
        why = "the temporary directory's file system does not open devices (nodev)";
    if (!why.empty()) {
        fs::remove(null);
        fs::remove(full);
        GTEST_SKIP() << why;
    }
    SStart toFull = Start(SStart::Device);
    toFull.device = full.string();
    RunCases({
        {"-o is a device", Train("null"), 2, "\"null\" is not a regular file"},
        {"standard output is full", Digits("models"), 1,
         "cannot write the standard output: No space left on device", toFull},
        {"standard output is full (help)", {"--help"}, 1, "cannot write the standard output",
         toFull},
    });
    EXPECT_TRUE(fs::is_character_file(null));
    fs::remove(null);
    fs::remove(full);
}

// A comb-shaped page 16384 wide (teeth standing on a bar) is labelled as fast as any page of
// its size: one region, read well within the alarm of the runner (it took minutes when the
// labelling rewrote rows on every merge).
TEST_F(BadInputTest, ACombPageIsOneRegion) {
    const SRun run = RunTavrix(s_dir, {"regions", "comb.png"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("0 0 16384 64 557056 ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

// A page piped to standard input is read once into memory and gives what the file gives.
TEST_F(BadInputTest, APageOnStandardInputIsReadOnce) {
    const SRun file = RunTavrix(s_dir, {"regions", "page.png"});
    ASSERT_EQ(file.code, 0) << file.err;
    SStart start;
    start.stdinBytes = Slurp(s_dir / "page.png");
    ASSERT_LT(start.stdinBytes.size(), 65536u);
    const SRun piped = RunTavrix(s_dir, {"regions", "/dev/stdin"}, start);
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
}

// A failed or interrupted save leaves the old set byte for byte: the write cut off at 20
// points by the file size limit, and SIGINT in the middle of the write and just before the
// rename.
TEST_F(BadInputTest, AFailedOrInterruptedSaveKeepsTheOldSet) {
    const SRun made = RunTavrix(s_dir, Train("fresh.MCS"));
    ASSERT_EQ(made.code, 0) << made.err;
    const auto size = fs::file_size(s_dir / "fresh.MCS");
    fs::remove(s_dir / "fresh.MCS");
    const std::string old = Slurp(s_dir / "models/DigitsFa.MCS");
    ASSERT_GT(old.size(), size);  // so the limit cuts the new set, not the old one
    const std::vector<std::string> names = Names();

    for (int k = 0; k < 20; ++k) {
        SStart start;
        start.fileSizeLimit = rlim_t(size * std::uintmax_t(k) / 20);
        const SRun run = RunTavrix(s_dir, Train("models/DigitsFa.MCS"), start);
        EXPECT_EQ(run.code, 1) << "limit " << start.fileSizeLimit << "\n" << run.err;
        EXPECT_NE(run.err.find("\"models/DigitsFa.MCS\": cannot write: File too large"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Slurp(s_dir / "models/DigitsFa.MCS") == old) << "limit " << start.fileSizeLimit;
    }
    for (const char* fault : {"interrupt-write", "interrupt-commit", "fail-commit"}) {
        SStart start;
        start.fault = fault;
        const SRun run = RunTavrix(s_dir, Train("models/DigitsFa.MCS"), start);
        if (std::string(fault) == "fail-commit") {
            EXPECT_EQ(run.code, 1) << run.err;
            EXPECT_NE(run.err.find("cannot write: Input/output error"), std::string::npos)
                << run.err;
        } else {
            EXPECT_EQ(run.signal, SIGINT) << fault << ": exit " << run.code << "\n" << run.err;
        }
        EXPECT_TRUE(Slurp(s_dir / "models/DigitsFa.MCS") == old) << fault;
    }
    EXPECT_EQ(Names(), names);
    std::vector<std::string> models;
    for (const auto& e : fs::directory_iterator(s_dir / "models"))
        models.push_back(e.path().filename());
    std::sort(models.begin(), models.end());
    EXPECT_EQ(models, (std::vector<std::string>{"CharsFa.MCS", "DigitsFa.MCS"}));
}

// A worker thread of a batch that runs out of memory for the batch's own state (after its
// read) ends the run with the out-of-memory failure and its message, never std::terminate.
TEST_F(BadInputTest, AWorkerThatRunsOutOfMemoryEndsTheRunWithAMessage) {
    SStart start;
    start.fault = "batch-state";
    const SRun run = RunTavrix(s_dir, Digits("models", {"--jobs", "2", "page.png"}), start);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
}

// A training or a staging creates its temporary file only when it writes the set: killed as
// its training or staging starts (SIGKILL, which no handler sees; SIGINT and SIGTERM), or
// failing after its samples were read, it leaves nothing behind.
TEST_F(BadInputTest, ATrainingLeavesNoFileUntilItWrites) {
    const std::vector<std::string> names = Names();
    const struct {
        const char* point;
        std::vector<std::string> args;
    } commands[] = {
        {"train", Train("new.MCS")},
        {"stage", {"stage", "models/DigitsFa.MCS", "-o", "new.MCS", "--level", "0.5"}},
    };
    for (const auto& c : commands)
        for (int sig : {SIGKILL, SIGINT, SIGTERM}) {
            SStart start;
            start.fault = std::string(c.point) + "-signal:" + std::to_string(sig);
            const SRun run = RunTavrix(s_dir, c.args, start);
            EXPECT_EQ(run.signal, sig) << c.point << ": exit " << run.code << "\n" << run.err;
            EXPECT_EQ(Names(), names) << c.point << ", signal " << sig;
        }
    std::vector<std::string> args = Train("new.MCS");
    args.insert(args.end(), {"--validation", "1"});  // every sample held out
    const SRun run = RunTavrix(s_dir, args);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("train: no training samples"), std::string::npos) << run.err;
    EXPECT_EQ(Names(), names);
}

// What a decoding library says of a damaged picture is in our message, never a line of its
// own on stderr; a JPEG whose scan ends early (which the decoder would fill with grey) is
// refused with the decoder's warning.
TEST_F(BadInputTest, DecoderMessagesAreInOurMessageOrDropped) {
    const struct {
        const char* file;
        int code;
        const char* err;  // the whole of stderr
    } cases[] = {
        {"cut.png", 3,
         "tavrix: cannot read image \"cut.png\": the picture cannot be decoded (the PNG "
         "decoder: read error in memio_png_read_data)\n"},
        {"cut-header.jpg", 3,
         "tavrix: cannot read image \"cut-header.jpg\": not a picture this program can decode "
         "(the JPEG decoder: Invalid JPEG file structure: missing SOS marker)\n"},
        {"cut-scan.jpg", 3,
         "tavrix: cannot read image \"cut-scan.jpg\": the picture cannot be decoded (the JPEG "
         "decoder: Premature end of JPEG file)\n"},
    };
    for (const auto& c : cases) {
        const SRun run = RunTavrix(s_dir, {"regions", c.file});
        EXPECT_EQ(run.code, c.code) << c.file << "\n" << run.err;
        EXPECT_EQ(run.err, c.err) << c.file;
    }
}

// A reader that stops early (`| head`) ends the program quietly through SIGPIPE: no message.
TEST_F(BadInputTest, AClosedPipeEndsQuietly) {
    const SRun run = RunTavrix(s_dir, {"features", "page.png"}, Start(SStart::PipeClosedAtOnce));
    EXPECT_EQ(run.signal, SIGPIPE) << "exit " << run.code << "\n" << run.err;
    EXPECT_EQ(run.err, "");
}

// The sections of text output of several pages, each from its "==> " header.
std::vector<std::string> PageSections(const std::string& out) {
    std::vector<std::string> sections;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t next = out.find("\n==> ", at);
        next = next == std::string::npos ? out.size() : next + 1;
        sections.push_back(out.substr(at, next - at));
        at = next;
    }
    return sections;
}

// Under a memory limit a read either prints everything it prints without one, with exit 0,
// or fails with exit 1 and a message, having printed only the pages it read whole: never
// part of the results with success, never a crash. Two pages are read, on two threads.
TEST_F(BadInputTest, OutOfMemoryIsAFailureWithAMessage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limits";
    const std::vector<std::string> args = Digits("models", {"big.png"});
    const SRun full = RunTavrix(s_dir, args);
    ASSERT_EQ(full.code, 0) << full.err;
    // Below some limit the program cannot start at all: the loader fails, the kernel ends the
    // new process before its code runs, or an allocation of the libraries' own start-up
    // fails. The sweep begins at the first 4 MB step where the program starts
    // (`--version`), and goes on in 4 MB steps to a limit that is enough.
    rlim_t first = 8;
    for (;; first += 4) {
        ASSERT_LE(first, 512u) << "the program does not start under 512 MB";
        SStart start;
        start.memoryLimit = first << 20;
        if (RunTavrix(s_dir, {"--version"}, start).code == 0) break;
    }
    const auto describe = [](const SRun& run) {
        return (run.signal ? "signal " + std::to_string(run.signal)
                           : "exit " + std::to_string(run.code)) +
               "\n" + run.err;
    };
    const auto check = [&](rlim_t mb, const SRun& run) {
        EXPECT_EQ(run.code, 1) << mb << " MB: " << describe(run);
        EXPECT_NE(run.err, "") << mb << " MB";
        // Nothing (no model set could be held), or each page as a run without a limit
        // prints it, or its header alone (the page that failed, its message on stderr).
        const std::vector<std::string> pages = PageSections(run.out), whole = PageSections(full.out);
        if (pages.empty()) return;
        ASSERT_EQ(pages.size(), whole.size()) << mb << " MB:\n" << run.out;
        for (std::size_t k = 0; k < pages.size(); ++k)
            if (pages[k] != whole[k])
                EXPECT_EQ(pages[k], whole[k].substr(0, whole[k].find('\n') + 1))
                    << mb << " MB, page " << k + 1;
    };
    const auto readUnder = [&](rlim_t mb) {
        SStart start;
        start.memoryLimit = mb << 20;
        return RunTavrix(s_dir, args, start);
    };
    int failures = 0;
    std::vector<rlim_t> decoding;  // limits at which a picture could not be decoded
    for (rlim_t mb = first; mb <= 2048; mb += 4) {
        const SRun run = readUnder(mb);
        if (run.code == 0) {
            EXPECT_EQ(run.out, full.out) << mb << " MB";
            EXPECT_EQ(run.err, "") << mb << " MB";
            break;
        }
        ++failures;
        check(mb, run);
        if (run.err.find("decoding the picture") != std::string::npos) decoding.push_back(mb);
    }
    // While one thread's decoder runs out of memory, the other's may too, at any of its
    // allocations: those limits again, each a few times.
    EXPECT_FALSE(decoding.empty()) << "no limit stopped a decoder";
    for (int again = 0; again < 5; ++again)
        for (rlim_t mb : decoding) check(mb, readUnder(mb));
    EXPECT_GT(failures, 0) << "no limit was low enough to fail";
}

// A long batch under a memory limit reads every page: the room each decode claims is given
// back when it ends, so 100 pages (about 5 MiB of claims each, 500 MiB in all) read under a
// limit of 160 MiB on two threads as they read without it.
TEST_F(BadInputTest, ALongBatchUnderAMemoryLimitReadsEveryPage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limits";
    std::vector<std::string> args = Digits("models", {"--jobs", "2"});
    for (int k = 1; k < 100; ++k) args.push_back("page.png");
    const SRun full = RunTavrix(s_dir, args);
    ASSERT_EQ(full.code, 0) << full.err;
    ASSERT_EQ(PageSections(full.out).size(), 100u);
    SStart start;
    start.memoryLimit = rlim_t(160) << 20;
    const SRun limited = RunTavrix(s_dir, args, start);
    EXPECT_EQ(limited.code, 0) << limited.err.substr(0, 2000);
    EXPECT_EQ(limited.err, "");
    EXPECT_TRUE(limited.out == full.out);
}

// A batch ends with the worst of its pages' exit codes, not the last one's: an image that
// cannot be read (3) beside a page that cannot be decoded for want of memory (1: the
// 16384 x 16384 header under a budget that lets it be tried and a limit of 512 MiB of
// address space), in either order. Each failed page keeps its own message.
TEST_F(BadInputTest, ABatchEndsWithTheWorstExitCodeOfItsPages) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limits";
    SStart start;
    start.memoryLimit = rlim_t(512) << 20;
    const struct {
        std::vector<std::string> images;
        int code;
    } cases[] = {
        {{"missing.png", "huge.png"}, 3},
        {{"huge.png", "missing.png"}, 3},
        {{"huge.png", "page.png"}, 1},
        {{"page.png", "missing.png", "page.png"}, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = Digits("models", {"--memory-budget", "4000"});
        args.insert(args.end(), c.images.begin(), c.images.end());
        const SRun run = RunTavrix(s_dir, args, start);
        const std::string what = c.images[0] + " " + c.images[1];
        EXPECT_EQ(run.code, c.code) << what << "\n" << run.err;
        for (const std::string& image : c.images)
            if (image != "page.png")
                EXPECT_NE(run.err.find("cannot read image \"" + image + "\""), std::string::npos)
                    << what << "\n" << run.err;
        if (std::find(c.images.begin(), c.images.end(), "huge.png") != c.images.end())
            EXPECT_NE(run.err.find("out of memory while decoding the picture"), std::string::npos)
                << run.err;
    }
}

// File names that are not valid UTF-8 are carried into JSON byte for byte: each byte outside
// valid UTF-8 as \udcXX.
TEST_F(BadInputTest, JsonCarriesNamesThatAreNotUtf8) {
    const SRun read = RunTavrix(s_dir, {"digits", "--json", "--models", "models", "p\xff\xc3.png"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_NE(read.out.find("\"image\":\"p\\udcff\\udcc3.png\""), std::string::npos) << read.out;

    const SRun eval = RunTavrix(
        s_dir, {"eval", "digits", "--json", "--models", "set\xfe.MCS", "--data", "data.cdb"});
    EXPECT_EQ(eval.code, 0) << eval.err;
    EXPECT_NE(eval.out.find("\"models\":\"set\\udcfe.MCS\""), std::string::npos) << eval.out;
}

}  // namespace
