// The libcurl download service against the fixture site on loopback: resume after drops, changed
// files, failures, stalls, stop and thread lifetime.
#include "platform/net/curl_download_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_response_head.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/test_paths.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One reported event, reduced to the first and third of the callback's five arguments; the tests
// look at nothing else.
struct Event {
    int code;
    int value;
};

// Records the events a task reports and lets a test wait for the task's last one (4 or 5).
class EventLog {
public:
    // The returned function keeps a pointer to this log and runs on the task's thread, so the log
    // has to outlive the task's last call.
    DownloadEventCallback callback() {
        return [this](int code, int, int value, int, int) {
            std::lock_guard lock(mutex_);
            events_.push_back({code, value});
            changed_.notify_all();
            return 0;
        };
    }
    // Returns false on timeout. The predicate is checked under the lock before the first sleep, so
    // an end event that came before this call is not missed.
    bool waitForEnd(std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return endLocked() != 0; });
    }
    int endCode() {
        std::lock_guard lock(mutex_);
        return endLocked();
    }
    // Hands out a copy, so a test can walk the events without holding the lock while a task may
    // still append.
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool has(int code) {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.code == code) return true;
        return false;
    }

private:
    // The caller must already hold mutex_, which is not recursive: the wait predicate calls this
    // rather than endCode(), which would lock a second time. Returns the first end event's code,
    // or 0 while there is none.
    int endLocked() const {
        for (const auto& e : events_)
            if (e.code == kDownloadFinished || e.code == kDownloadFailed) return e.code;
        return 0;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

void writeFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// The same size and seed give the same bytes on every run, because the standard fixes the output
// sequence of mt19937.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(generator() & 0xFF);
    return data;
}

// Tests compare digests rather than contents, so a mismatch prints two short strings instead of
// hundreds of thousands of binary bytes.
std::string sha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0xAF becomes "af", and the 32 bytes of a SHA-256 digest
        // become 64 characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// What the fixture site serves for changed=K: every byte inverted, a fixed tail appended.
std::string changedOnSite(std::string data) {
    // Inverting leaves no byte equal to its old value, so even one stale byte kept from the old
    // file changes the digest.
    for (auto& c : data) c = static_cast<char>(~static_cast<unsigned char>(c));
    // The tail is 17 bytes long, which also makes the changed file differ in length: 400,000 bytes
    // become 400,017.
    return data + "-changed-on-site\n";
}

// Linux lists one directory entry per live thread of the process here, so comparing two counts
// shows whether a task's thread is still around.
int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The value of one JSON string field of a log line, or "" when the line has none.
std::string logField(const std::string& line, const std::string& name) {
    // The opening quote is part of the key, so looking up "range" does not hit the "if-range"
    // field. The single space after the colon has to match the server's log format.
    const std::string key = "\"" + name + "\": \"";
    const auto start = line.find(key);
    if (start == std::string::npos) return "";
    const auto end = line.find('"', start + key.size());
    return line.substr(start + key.size(), end - start - key.size());
}

class DownloadServiceTest : public ::testing::Test {
protected:
    // The server is given site_, so site_ must be declared before server_: members are built in
    // declaration order, whatever the order in this list.
    DownloadServiceTest() : site_(test::makeScratchDir("net-site")), out_(test::makeScratchDir("net-out")), server_(site_) {}
    ~DownloadServiceTest() override {
        // The error_code overloads report failure through the argument instead of throwing, which
        // matters inside a destructor.
        std::error_code ignored;
        fs::remove_all(site_, ignored);
        fs::remove_all(out_, ignored);
    }

    // Puts a file of pseudo-random bytes on the fixture site and returns its contents, so the test
    // can compare them with what was downloaded.
    std::string publish(const std::string& name, std::size_t size, unsigned seed = 1) {
        auto data = randomBytes(size, seed);
        writeFile(site_ / name, data);
        return data;
    }

    // Baseline settings that tests then adjust. Each call names the same local file, so a test
    // that runs several transfers must end one before it starts the next. Events go to the
    // fixture's log unless the test swaps the callback.
    DownloadParams params(const std::string& path) {
        DownloadParams p;
        p.url = server_.baseUrl() + path;
        p.localFile = (out_ / "download.tmp").string();
        p.receiveBufferKiB = 4096;
        p.retryCount = 5;
        p.connectTimeoutMs = 2000;
        p.answerTimeoutMs = 3000;
        p.stallTimeoutMs = 3000;
        p.retryDelayMs = 20;
        p.writeChunkBytes = 10240;
        p.eventCallback = events_.callback();
        return p;
    }

    std::string downloaded() { return test::readWholeFile(out_ / "download.tmp"); }

    // Runs one whole transfer of `path` on a task of its own; its events once it has ended.
    std::vector<Event> transferOnce(const std::string& path) {
        // The log is local, so the task is stopped before this function returns; a later callback
        // would write into a destroyed object.
        EventLog events;
        TaskCell task;
        auto p = params(path);
        p.eventCallback = events.callback();
        service_.startTransfer(task, p);
        // The result is kept and checked after the stop. It is an EXPECT because gtest's ASSERT
        // macros return without a value and cannot be used in a function that returns a vector.
        const bool ended = events.waitForEnd();
        service_.stopTransfer(task);
        EXPECT_TRUE(ended) << path;
        return events.events();
    }

    // Matches a substring of the logged path, fault prefix included, over everything the server
    // has logged in this test. Cases that count requests therefore need distinct paths, or the
    // shorter path must come first: "/setup.exe" would also match "/__fault/times=1/setup.exe".
    std::vector<std::string> logFor(const std::string& fragment) {
        std::vector<std::string> lines;
        for (const auto& line : server_.logLines())
            if (logField(line, "path").find(fragment) != std::string::npos) lines.push_back(line);
        return lines;
    }

    // Members are destroyed in reverse order: the service goes before the event log its callbacks
    // write to and before the server its tasks talk to. Moving service_ above either would let a
    // running task reach a destroyed object.
    fs::path site_;
    fs::path out_;
    test::FixtureServer server_;
    EventLog events_;
    CurlDownloadService service_;
    TaskCell task_;
};

TEST_F(DownloadServiceTest, CompleteFileAfterFiveDropsResumesWithRanges) {
    const auto source = publish("setup.exe", 1'000'000);
    // Five drops use up exactly the five retries from params(). Each broken answer delivers
    // 150,000 bytes, so 750,000 are on disk before the sixth request fetches the last 250,000.
    ASSERT_EQ(service_.startTransfer(task_, params("/__fault/drop=150000,times=5/setup.exe")), 1);
    EXPECT_NE(task_.word, 0u);
    ASSERT_TRUE(events_.waitForEnd());

    EXPECT_EQ(events_.endCode(), kDownloadFinished);
    EXPECT_EQ(sha256(downloaded()), sha256(source));
    // The count covers the whole file across all six requests and can still be read after the task
    // has ended, as long as it has not been stopped.
    EXPECT_EQ(service_.getTransferredBytes(task_), 1'000'000);
    const auto events = events_.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().code, kDownloadSizeKnown);
    EXPECT_EQ(events.front().value, 1'000'000);
    EXPECT_EQ(events.back().code, kDownloadFinished);

    // Each retry asks for exactly the bytes after those already on disk.
    const auto requests = logFor("setup.exe");
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(logField(requests[0], "range"), "");
    // Request 1 must ask for "bytes=150000-" and request 5 for "bytes=750000-"; request 0 has no
    // range because nothing was on disk yet.
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(logField(requests[i], "range"), "bytes=" + std::to_string(150000 * i) + "-") << i;
    // The first answer's entity tag guards every resume.
    EXPECT_NE(logField(requests[1], "if-range"), "");
}

TEST_F(DownloadServiceTest, MoreDropsThanRetriesFailsWithoutFinishing) {
    publish("setup.exe", 500'000);
    auto p = params("/__fault/drop=100000,times=3/setup.exe");
    // Two retries allow three requests and all three are dropped, leaving 300,000 of 500,000
    // bytes. A fourth request would get past the drops, so a count of 3 shows that the limit held.
    p.retryCount = 2;
    service_.startTransfer(task_, p);
    ASSERT_TRUE(events_.waitForEnd());
    EXPECT_EQ(events_.endCode(), kDownloadFailed);
    EXPECT_FALSE(events_.has(kDownloadFinished));
    EXPECT_EQ(logFor("setup.exe").size(), 3u);
}

TEST_F(DownloadServiceTest, NonSuccessAnswerFailsAtOnceAndNeverFinishes) {
    publish("setup.exe", 100'000);
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/missing.exe", 404},
        {"/__fault/status=404/setup.exe", 404},
        {"/__fault/status=500/setup.exe", 500},
        {"/__fault/status=403/setup.exe", 403},
        {"/__fault/status=304/setup.exe", 304},  // a redirect-class answer that leads nowhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto all = transferOnce(c.path);
        // The failure has to be the only event: announcing a size first would mean the refusal's
        // own body was taken for the file. The event's value carries the HTTP status.
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].code, kDownloadFailed);
        EXPECT_EQ(all[0].value, c.status);
        EXPECT_EQ(logFor(c.path).size(), 1u) << "a refusal is not retried";
    }
}

TEST_F(DownloadServiceTest, FileLargerThanTheMaximumFailsAtOnceWithoutFillingTheDisk) {
    publish("setup.exe", 300'000);
    const struct {
        const char* path;
        std::int64_t maxBytes;
        int endCode;
    } cases[] = {
        {"/setup.exe", 300'000, kDownloadFinished},                  // exactly the maximum
        {"/__fault/times=1/setup.exe", 299'999, kDownloadFailed},    // the announced length says so
        {"/__fault/endless/setup.exe", 1'000'000, kDownloadFailed},  // no length, no end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EventLog events;
        TaskCell task;
        auto p = params(c.path);
        p.eventCallback = events.callback();
        // The limit is inclusive. 300,000 bytes pass a maximum of 300,000 but fail one of 299,999.
        // The endless answer announces no length, so only counting the received bytes can stop it.
        p.maxBytes = c.maxBytes;
        service_.startTransfer(task, p);
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_EQ(events.endCode(), c.endCode);
        // The first case leaves a 300,000-byte file behind, so the second, limited to 299,999,
        // passes only if that leftover is cleared. file_size throws when there is no file, so the
        // failing cases need one to exist too.
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(out_ / "download.tmp")), c.maxBytes);
        EXPECT_EQ(logFor(c.path).size(), 1u) << "retrying cannot make the file smaller";
        service_.stopTransfer(task);
    }
}

TEST_F(DownloadServiceTest, TrickleBelowTheLowSpeedLimitCountsAsABrokenRequest) {
    publish("setup.exe", 100'000);
    const struct {
        const char* path;
        int endCode;
        std::size_t requests;
    } cases[] = {
        // 300 bytes a second in pieces every 0.1 s: never a gap for stallTimeoutMs, but far below 1 KiB/s.
        {"/__fault/rate=300/setup.exe", kDownloadFailed, 2},
        {"/__fault/rate=80000/setup.exe", kDownloadFinished, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EventLog events;
        TaskCell task;
        auto p = params(c.path);
        p.eventCallback = events.callback();
        // At 300 bytes a second the whole file would take over five minutes, so each of the two
        // requests has to be cut off by the two-second low-speed window. At 80,000 bytes a second
        // it takes about 1.25 s in one request.
        p.retryCount = 1;  // one retry
        p.lowSpeedBytesPerSecond = 1024;
        p.lowSpeedSeconds = 2;
        service_.startTransfer(task, p);
        ASSERT_TRUE(events.waitForEnd(30s));
        EXPECT_EQ(events.endCode(), c.endCode);
        EXPECT_EQ(logFor(c.path).size(), c.requests);
        service_.stopTransfer(task);
    }
}

TEST_F(DownloadServiceTest, WholeFileAnswerToARangeStartsOver) {
    const auto source = publish("setup.exe", 600'000);
    service_.startTransfer(task_, params("/__fault/norange,drop=250000,times=2/setup.exe"));
    ASSERT_TRUE(events_.waitForEnd());
    EXPECT_EQ(events_.endCode(), kDownloadFinished);
    EXPECT_EQ(sha256(downloaded()), sha256(source));
    const auto requests = logFor("setup.exe");
    ASSERT_EQ(requests.size(), 3u);
    // The second request asks from 250,000 but gets the file from byte 0 and is dropped after
    // 250,000 bytes again. The third asking from 250,000, not 500,000, proves that the second
    // answer replaced the old bytes instead of being appended.
    EXPECT_EQ(logField(requests[2], "range"), "bytes=250000-");
}

TEST_F(DownloadServiceTest, FileChangedOnSiteBetweenRequestsStartsOver) {
    const auto source = publish("setup.exe", 400'000);
    // With validators the server answers the If-Range with the whole new file; without them the
    // changed Content-Range total gives it away.
    for (const char* faults : {"drop=150000,times=1,changed=1", "drop=150000,times=1,changed=1,novalidators"}) {
        SCOPED_TRACE(faults);
        EventLog events;
        TaskCell task;
        auto p = params(std::string("/__fault/") + faults + "/setup.exe");
        p.eventCallback = events.callback();
        service_.startTransfer(task, p);
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_EQ(events.endCode(), kDownloadFinished);
        EXPECT_EQ(sha256(downloaded()), sha256(changedOnSite(source)));
        const auto all = events.events();
        // At least three events: the old size, the new size and the end. The new size is looked up
        // from the back because it has to come directly before the finish.
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all[0].value, 400'000);
        EXPECT_EQ(all[all.size() - 2].code, kDownloadSizeKnown);
        EXPECT_EQ(all[all.size() - 2].value, 400'017);
        service_.stopTransfer(task);
    }
}

TEST_F(DownloadServiceTest, StallTimesOutAndRetries) {
    const auto source = publish("setup.exe", 300'000);
    for (const char* faults : {"stall=head,times=1", "stall=body,times=1"}) {
        SCOPED_TRACE(faults);
        EventLog events;
        TaskCell task;
        auto p = params(std::string("/__fault/") + faults + "/setup.exe");
        // Shortened from 3000 ms so the stalled first request is given up quickly. Only that one
        // stalls, so two requests are expected in each case.
        p.answerTimeoutMs = 400;
        p.stallTimeoutMs = 400;
        p.eventCallback = events.callback();
        service_.startTransfer(task, p);
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_EQ(events.endCode(), kDownloadFinished);
        EXPECT_EQ(sha256(downloaded()), sha256(source));
        EXPECT_EQ(logFor(faults).size(), 2u);
        service_.stopTransfer(task);
    }
}

TEST_F(DownloadServiceTest, ResumeFlagKeepsAPartialFileOtherwiseItIsReplaced) {
    const auto source = publish("setup.exe", 300'000);
    // The leftover is a true prefix of the source, so fetching the remaining 180,000 bytes from
    // offset 120,000 must reproduce the full digest.
    writeFile(out_ / "download.tmp", source.substr(0, 120'000));
    auto p = params("/setup.exe");
    p.resumePartial = 1;
    service_.startTransfer(task_, p);
    ASSERT_TRUE(events_.waitForEnd());
    EXPECT_EQ(events_.endCode(), kDownloadFinished);
    EXPECT_EQ(sha256(downloaded()), sha256(source));
    ASSERT_EQ(logFor("setup.exe").size(), 1u);
    EXPECT_EQ(logField(logFor("setup.exe")[0], "range"), "bytes=120000-");

    // Without the flag a leftover file, here longer than the source, is emptied first.
    EventLog fresh;
    // This second task uses the same local file although task_ was never stopped; a task that has
    // ended no longer blocks the name.
    TaskCell task;
    // Without emptying, 200,000 of these bytes would remain after the 300,000 downloaded ones and
    // spoil the digest.
    writeFile(out_ / "download.tmp", std::string(500'000, 'x'));
    p.resumePartial = 0;
    p.eventCallback = fresh.callback();
    service_.startTransfer(task, p);
    ASSERT_TRUE(fresh.waitForEnd());
    EXPECT_EQ(fresh.endCode(), kDownloadFinished);
    EXPECT_EQ(sha256(downloaded()), sha256(source));
    service_.stopTransfer(task);
}

// A link planted at the download's name (to a file of the user's, or to nowhere yet) is removed and
// replaced by a file of the download's own, never written through: neither on a fresh start, nor on
// a resume, nor when a broken transfer starts over from byte 0.
TEST_F(DownloadServiceTest, ALinkAtTheDownloadsNameIsReplacedNeverWrittenThrough) {
    const auto source = publish("setup.exe", 300'000);
    const fs::path precious = out_ / "precious.txt";
    const fs::path dangling = out_ / "not-yet-there.txt";
    struct Case {
        std::string path;
        std::int32_t resume;
        fs::path target;
    };
    // In the resume case, following the link would take the 20 bytes of precious.txt for a partial
    // download and append to them. The dropped case without ranges reaches the path that starts
    // over in mid-transfer.
    for (const Case& c : std::vector<Case>{
             {"/setup.exe", 0, precious},
             {"/setup.exe", 1, precious},
             {"/__fault/norange,drop=150000,times=1/setup.exe", 0, precious},
             {"/setup.exe", 0, dangling},
         }) {
        SCOPED_TRACE(c.path + " resume=" + std::to_string(c.resume) + " -> " + c.target.filename().string());
        writeFile(precious, "the user's own file\n");
        // Removes the previous case's file so that the link can be created; create_symlink fails
        // if the name is taken.
        fs::remove(out_ / "download.tmp");
        fs::create_symlink(c.target, out_ / "download.tmp");
        EventLog events;
        TaskCell task;
        auto p = params(c.path);
        p.resumePartial = c.resume;
        p.eventCallback = events.callback();
        service_.startTransfer(task, p);
        ASSERT_TRUE(events.waitForEnd());
        service_.stopTransfer(task);
        EXPECT_EQ(events.endCode(), kDownloadFinished);
        EXPECT_TRUE(test::readWholeFile(precious) == "the user's own file\n") << "the user's file was written through";
        // Tests the target's own path, so a file created by writing through the dangling link
        // would show up here.
        EXPECT_FALSE(fs::exists(dangling));
        EXPECT_FALSE(fs::is_symlink(out_ / "download.tmp"));
        EXPECT_EQ(sha256(downloaded()), sha256(source));
    }
}

// The installer may move to another origin (its signature is what protects it), but only over
// http or https and at most five times.
TEST_F(DownloadServiceTest, RedirectsAreFollowedOnlyOverHttpAtMostFive) {
    const auto source = publish("setup.exe", 50'000);
    const std::string port = std::to_string(server_.port());
    std::string siteDir;  // percent-encoded for the fault list
    // Slashes are encoded so that the directory stays inside one path segment of the fault URL:
    // "/tmp/a" becomes "%2Ftmp%2Fa".
    for (const char c : site_.string()) siteDir += c == '/' ? std::string("%2F") : std::string(1, c);
    // Five redirects are still allowed and the sixth is not. The file: target names the real
    // published file, so a client that followed it would finish and fail the test.
    const struct {
        std::string path;
        bool finishes;
    } cases[] = {
        {"/__fault/redirect=3/setup.exe", true},
        {"/__fault/redirect=5/setup.exe", true},
        {"/__fault/location=http%3A%2F%2Flocalhost%3A" + port + "%2Fsetup.exe/setup.exe", true},  // another origin
        {"/__fault/redirect=6/setup.exe", false},
        {"/__fault/location=ftp%3A%2F%2F127.0.0.1%3A" + port + "%2Fsetup.exe/setup.exe", false},
        {"/__fault/location=file%3A%2F%2F" + siteDir + "%2Fsetup.exe/setup.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto all = transferOnce(c.path);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().code, c.finishes ? kDownloadFinished : kDownloadFailed);
        if (c.finishes) {
            EXPECT_EQ(downloaded(), source);
        }
    }
}

TEST_F(DownloadServiceTest, LocalFileThatCannotBeOpenedIsAFailure) {
    publish("setup.exe", 1000);
    auto p = params("/setup.exe");
    // A missing parent directory, a path that is itself a directory, and an empty name. In each
    // case the failure must arrive as an event, or the wait below times out.
    for (const std::string& file : {(out_ / "no-such-dir" / "x.tmp").string(), out_.string(), std::string()}) {
        SCOPED_TRACE(file);
        EventLog events;
        TaskCell task;
        p.localFile = file;
        p.eventCallback = events.callback();
        service_.startTransfer(task, p);
        ASSERT_TRUE(events.waitForEnd());
        EXPECT_EQ(events.endCode(), kDownloadFailed);
        service_.stopTransfer(task);
    }
}

TEST_F(DownloadServiceTest, StopDuringTransferIsPromptSilentAndLeavesNoThread) {
    publish("setup.exe", 4'000'000);
    const int threadsBefore = threadCount();
    auto p = params("/__fault/rate=200000/setup.exe");
    // Reports progress as finely as possible, so that a callback made after the stop would show up
    // as an additional event.
    p.progressStepBytes = 1;
    ASSERT_EQ(service_.startTransfer(task_, p), 1);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (service_.getTransferredBytes(task_) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(service_.getTransferredBytes(task_), 0);
    EXPECT_GT(threadCount(), threadsBefore);

    const auto stopStart = std::chrono::steady_clock::now();
    service_.stopTransfer(task_);
    // The rest of the file would take about 20 s; a stop that waits for it is a hang, not a stop.
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 5s);
    // Read straight after stopTransfer returns, so the thread must already be gone by then, not
    // merely told to end.
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_EQ(task_.word, 0u);
    EXPECT_EQ(service_.getTransferredBytes(task_), 0);
    const auto eventsAtStop = events_.events().size();
    // At 200,000 bytes a second, a transfer still running would receive about 60,000 more bytes in
    // this pause and report progress.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(events_.events().size(), eventsAtStop);
    EXPECT_FALSE(events_.has(kDownloadFinished));
}

TEST_F(DownloadServiceTest, SecondStartWhileRunningDoesNotStartASecondWriter) {
    publish("setup.exe", 4'000'000);
    // At this rate the 4,000,000 bytes take about 10 s, so the first transfer is still running
    // during every check below.
    const auto p = params("/__fault/rate=400000/setup.exe");
    ASSERT_EQ(service_.startTransfer(task_, p), 1);
    const auto id = task_.word;
    EXPECT_EQ(service_.startTransfer(task_, p), 0);
    EXPECT_EQ(task_.word, id);
    TaskCell other;
    EXPECT_EQ(service_.startTransfer(other, p), 0) << "another task may not write the same file";
    EXPECT_EQ(other.word, 0u);
    // Waits for the first request to reach the server, then leaves time for a wrongly started
    // second one to appear in the log.
    ASSERT_TRUE(server_.waitForPath("/__fault/rate=400000/setup.exe", 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(logFor("setup.exe").size(), 1u);
    service_.stopTransfer(task_);
}

TEST_F(DownloadServiceTest, EndedTaskCanBeStartedAgain) {
    const auto source = publish("setup.exe", 20'000);
    ASSERT_EQ(service_.startTransfer(task_, params("/setup.exe")), 1);
    // The restart is only accepted once the first run has ended; while it is running, a second
    // start returns 0.
    ASSERT_TRUE(events_.waitForEnd());
    EventLog again;
    auto p = params("/setup.exe");
    p.eventCallback = again.callback();
    ASSERT_EQ(service_.startTransfer(task_, p), 1);
    ASSERT_TRUE(again.waitForEnd());
    EXPECT_EQ(again.endCode(), kDownloadFinished);
    EXPECT_EQ(logFor("setup.exe").size(), 2u);
}

TEST_F(DownloadServiceTest, StopFromTheTasksOwnCallbackNeitherHangsNorCallsAgain) {
    publish("setup.exe", 2'000'000);
    // Atomic because the callback writes these on the task's thread while the test polls them from
    // its own.
    std::atomic<int> callsAfterStop{0};
    std::atomic<bool> stopped{false};
    auto p = params("/__fault/rate=1000000/setup.exe");
    p.eventCallback = [&](int code, int, int, int, int) {
        if (stopped) ++callsAfterStop;
        if (code == kDownloadSizeKnown) {
            // A thread cannot join itself, so this stop has to return while the thread still
            // exists. The flag is set only afterwards, so calls counted above are those made after
            // the stop returned.
            service_.stopTransfer(task_);  // runs on the task's own thread
            stopped = true;
        }
        return 0;
    };
    const int threadsBefore = threadCount();
    ASSERT_EQ(service_.startTransfer(task_, p), 1);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for the thread to disappear as well as for the flag, since the callback refers to this
    // function's locals and must not outlive them.
    while ((!stopped || threadCount() > threadsBefore) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(threadCount(), threadsBefore) << "the task's thread ends on its own";
    EXPECT_EQ(task_.word, 0u);
    EXPECT_EQ(callsAfterStop, 0);
}

TEST(DownloadServiceLifetime, StopOfUnstartedTaskAndDestructionWithRunningTasks) {
    const int threadsBefore = threadCount();
    {
        CurlDownloadService service;
        TaskCell never;
        service.stopTransfer(never);
        // A value this service never handed out: stopping it must do nothing, and its byte count
        // must read 0.
        TaskCell unknown{12345};
        service.stopTransfer(unknown);
        EXPECT_EQ(service.getTransferredBytes(unknown), 0);

        // Tasks that keep retrying a closed port: destruction must stop and join them.
        TaskCell a, b;
        DownloadParams p;
        p.url = "http://127.0.0.1:1/setup.exe";
        // A thousand retries with 50 ms between them add up to about 50 s, so both tasks are still
        // running when the scope ends.
        p.retryCount = 1000;
        p.retryDelayMs = 50;
        const auto dir = test::makeScratchDir("net-life");
        p.localFile = (dir / "a.tmp").string();
        EXPECT_EQ(service.startTransfer(a, p), 1);
        p.localFile = (dir / "b.tmp").string();
        EXPECT_EQ(service.startTransfer(b, p), 1);
        EXPECT_NE(a.word, b.word);
    }
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(ContentRangeParsing, AcceptsOnlyWellFormedByteRanges) {
    using net::parseContentRange;
    // Both ends are inclusive: 100-199 is a span of 100 bytes.
    const auto whole = parseContentRange("bytes 100-199/1000");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->first, 100);
    EXPECT_EQ(whole->last, 199);
    EXPECT_EQ(whole->total, 1000);
    const auto unknownTotal = parseContentRange("bytes 0-9/*");
    ASSERT_TRUE(unknownTotal);
    EXPECT_FALSE(unknownTotal->total);
    for (const char* bad : {"", "bytes */1000", "items 0-9/10", "bytes 9-0/10", "bytes 0-9/5", "bytes -1-9/10",
                            "bytes 0-9", "bytes 0-x/10"})
        EXPECT_FALSE(parseContentRange(bad)) << bad;
}

}  // namespace
}  // namespace qm
