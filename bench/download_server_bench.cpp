// A small loopback HTTP server for the download benchmark: serves one file to every GET with
// sendfile, honours "Range: bytes=N-", can break off the first responses on purpose, and keeps a
// count of the body bytes it sent. Built as a plain program (its own main, no benchmark library).
//
//   download_server_bench --file PATH --port-file FILE --stats FILE [--drops N --drop-after BYTES]
//
// The first N responses are cut after BYTES body bytes (connection closed cleanly). The stats file
// is rewritten after every response as "body_bytes=B responses=R".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string file;
    std::string portFile;
    std::string statsFile;
    long long drops = 0;
    long long dropAfter = 0;
};

Options options;
long long fileSize = 0;
std::atomic<long long> bodyBytes{0};
std::atomic<long long> responses{0};
std::atomic<long long> responsesStarted{0};
std::mutex statsMutex;

void writeStats() {
    std::lock_guard lock(statsMutex);
    const std::string tmp = options.statsFile + ".tmp";
    {
        std::ofstream out(tmp);
        out << "body_bytes=" << bodyBytes.load() << " responses=" << responses.load() << "\n";
    }
    std::rename(tmp.c_str(), options.statsFile.c_str());
}

bool sendAll(int socket, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads one request head; false when the peer closed or sent garbage.
bool readHead(int socket, std::string& buffer, std::string& head) {
    for (;;) {
        const auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = buffer.substr(0, end + 4);
            buffer.erase(0, end + 4);
            return true;
        }
        if (buffer.size() > 65536) return false;
        char chunk[4096];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

long long rangeStart(const std::string& head) {
    for (const char* name : {"\r\nRange: bytes=", "\r\nrange: bytes="}) {
        const auto at = head.find(name);
        if (at != std::string::npos) return std::atoll(head.c_str() + at + std::strlen(name));
    }
    return -1;
}

void serve(int socket) {
    const int file = ::open(options.file.c_str(), O_RDONLY);
    std::string buffer, head;
    while (file >= 0 && readHead(socket, buffer, head)) {
        const bool isHead = head.rfind("HEAD ", 0) == 0;
        long long start = rangeStart(head);
        std::string reply;
        if (start >= fileSize) {
            reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(fileSize) +
                    "\r\nContent-Length: 0\r\n\r\n";
            sendAll(socket, reply);
            continue;
        }
        const bool partial = start >= 0;
        if (!partial) start = 0;
        const long long length = fileSize - start;
        reply = std::string(partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n") +
                "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nETag: \"bench-1\"\r\n"
                "Content-Length: " + std::to_string(length) + "\r\n";
        if (partial)
            reply += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(fileSize - 1) + "/" +
                     std::to_string(fileSize) + "\r\n";
        reply += "\r\n";
        if (!sendAll(socket, reply)) break;
        if (isHead) continue;
        const long long index = responsesStarted++;
        const bool drop = index < options.drops;
        long long toSend = drop ? std::min(length, options.dropAfter) : length;
        off_t offset = static_cast<off_t>(start);
        while (toSend > 0) {
            const ssize_t n = ::sendfile(socket, file, &offset, static_cast<std::size_t>(std::min(toSend, 1LL << 30)));
            if (n <= 0) break;
            toSend -= n;
            bodyBytes += n;
        }
        ++responses;
        writeStats();
        if (drop || toSend > 0) break;
    }
    // Closing after the whole request was read ends the connection with FIN, not a reset, so the
    // client receives every byte that was sent.
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
    if (file >= 0) ::close(file);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--file") options.file = value;
        else if (key == "--port-file") options.portFile = value;
        else if (key == "--stats") options.statsFile = value;
        else if (key == "--drops") options.drops = std::atoll(value.c_str());
        else if (key == "--drop-after") options.dropAfter = std::atoll(value.c_str());
    }
    struct stat info {};
    if (options.file.empty() || options.portFile.empty() || options.statsFile.empty() ||
        ::stat(options.file.c_str(), &info) != 0) {
        std::fprintf(stderr, "usage: %s --file PATH --port-file FILE --stats FILE [--drops N --drop-after BYTES]\n",
                     argv[0]);
        return 2;
    }
    fileSize = info.st_size;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    writeStats();
    {
        std::ofstream(options.portFile + ".tmp") << ntohs(address.sin_port) << "\n";
        std::rename((options.portFile + ".tmp").c_str(), options.portFile.c_str());
    }
    for (;;) {
        const int socket = ::accept(listener, nullptr, nullptr);
        if (socket < 0) continue;
        std::thread(serve, socket).detach();
    }
}
