/*
 * Implements the plain HTTP client. connect() parses the address, resolves and connects a
 * non-blocking socket, sends an HTTP/1.0 request and reads the response head; read() then hands
 * out the body. Every wait goes through waitFor(), which polls the socket together with the wake
 * pipe's read end, so cancel() only sets a flag and writes one byte to the pipe, and any poll in
 * progress returns. Body bytes that arrive with the head are kept in bodyStart and handed out
 * before the socket is read again. Any failure sets `failed`, after which read() returns -1 on
 * every call.
 */
#include "updates/PlainHttpStream.h"

#include "updates/RunningBuild.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumetta::updates
{
namespace
{
// A response head larger than this is not a manifest server's.
constexpr std::size_t kMaxHeadBytes = 8192;

#if defined(MSG_NOSIGNAL)
// With MSG_NOSIGNAL, send() on a connection the peer reset returns EPIPE instead of raising
// SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0; // macOS: SO_NOSIGPIPE is set on the socket instead
#endif

// The parts of an address that connect() needs; port stays 80 when the address names none, and
// path always starts with '/'.
struct HttpTarget
{
    juce::String host;
    int port = 80;
    juce::String path;
};

// "http://host[:port][/path]" in printable ASCII, without user info.
bool parseHttpUrl (const juce::String& url, HttpTarget& target)
{
    if (! url.startsWithIgnoreCase ("http://") || url.length() > 2048)
        return false;
    // Spaces, control characters, DEL and non-ASCII reject the whole address, so nothing copied
    // into the request line or Host header can carry CR or LF.
    for (auto c = url.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c <= 0x20 || *c >= 0x7f)
            return false;

    const auto rest = url.substring (7).upToFirstOccurrenceOf ("#", false, false);
    const auto slash = rest.indexOfChar ('/');
    const auto authority = slash < 0 ? rest : rest.substring (0, slash);
    target.path = slash < 0 ? juce::String ("/") : rest.substring (slash);
    if (authority.containsChar ('@'))
        return false;

    const auto colon = authority.lastIndexOfChar (':');
    // The last colon separates a port only when no ']' follows it, so an IPv6 literal keeps its
    // colons: in "[::1]" the tail ":1]" holds ']', so there is no port, while "[::1]:81" gives
    // port 81 and host "::1" once the brackets go.
    const bool hasPort = colon >= 0 && ! authority.substring (colon).containsChar (']');
    target.host = hasPort ? authority.substring (0, colon) : authority;
    if (target.host.startsWithChar ('[') && target.host.endsWithChar (']'))
        target.host = target.host.substring (1, target.host.length() - 1);
    if (hasPort)
    {
        const auto digits = authority.substring (colon + 1);
        // One to five digits keep getIntValue() from overflowing; values like 0 or 99999 still
        // fail the range check below.
        if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
            return false;
        target.port = digits.getIntValue();
    }
    return target.host.isNotEmpty() && target.port >= 1 && target.port <= 65535;
}

// Used for the wake pipe's ends and each socket; close-on-exec also keeps them out of any program
// the host process starts with exec. False if any of the three calls fails.
bool setNonBlocking (int fd)
{
    const int flags = ::fcntl (fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl (fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl (fd, F_SETFD, FD_CLOEXEC) == 0;
}

// A header line's value when its name is `name` (any case), else nothing.
bool headerValue (const std::string& line, const char* name, std::string& value)
{
    // The name is trimmed and compared ignoring case, and the value is trimmed; a line without a
    // colon never matches.
    const auto colon = line.find (':');
    if (colon == std::string::npos || ! juce::String (line.substr (0, colon)).trim().equalsIgnoreCase (name))
        return false;
    value = juce::String (line.substr (colon + 1)).trim().toStdString();
    return true;
}
} // namespace

// If pipe() fails, wakeRead stays -1 and waitFor() stops at once, so the stream fails before any
// request is sent.
PlainHttpStream::PlainHttpStream (juce::String address) : url (std::move (address))
{
    int fds[2];
    if (::pipe (fds) == 0)
    {
        wakeRead = fds[0];
        wakeWrite = fds[1];
        // Non-blocking ends let cancel() write without ever blocking, even when the pipe is full
        // from repeated cancels.
        setNonBlocking (wakeRead);
        setNonBlocking (wakeWrite);
    }
}

PlainHttpStream::~PlainHttpStream()
{
    // Only descriptors that were opened are closed; -1 marks the rest.
    for (const int fd : { socketFd, wakeRead, wakeWrite })
        if (fd >= 0)
            ::close (fd);
}

void PlainHttpStream::cancel()
{
    // The flag comes before the byte: waitFor() tests the flag before and after poll(), and a
    // cancel landing in between still wakes the poll through the pipe. The write's result is
    // ignored because a full pipe already holds a byte that wakes poll(), and the byte is never
    // drained, so every later wait stops too.
    cancelled = true;
    if (wakeWrite >= 0)
    {
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &wake, 1);
    }
}

int PlainHttpStream::fail()
{
    failed = true;
    return -1;
}

PlainHttpStream::Wait PlainHttpStream::waitFor (short events, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries after EINTR or a spurious wake do not extend the time
    // limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (cancelled || wakeRead < 0)
            return Wait::stopped;
        int waitMs = -1;
        if (timeoutMs >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            // Remaining time is rounded down to whole milliseconds; a timeout of 0 stops without
            // polling.
            if (left <= 0)
                return Wait::stopped;
            waitMs = static_cast<int> (left);
        }
        // poll() reports POLLERR and POLLHUP on the socket whatever was asked, so a failed connect
        // also comes back as ready and is judged by SO_ERROR.
        pollfd fds[2] = { { socketFd, events, 0 }, { wakeRead, POLLIN, 0 } };
        const int n = ::poll (fds, 2, waitMs);
        // EINTR loops again with the time that is left.
        if (n < 0 && errno != EINTR)
            return Wait::stopped;
        // The pipe is checked before the socket, so a cancel wins even when data is ready at the
        // same moment.
        if (cancelled || fds[1].revents != 0)
            return Wait::stopped;
        // A timed-out poll (n == 0) loops back, and the deadline test then returns stopped.
        if (n > 0 && fds[0].revents != 0)
            return Wait::ready;
    }
}

bool PlainHttpStream::openSocket (const juce::String& host, int port, int timeoutMs)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as a decimal string, so no service-name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // The name lookup is the one wait a cancel cannot end; a numeric address needs none.
    if (::getaddrinfo (host.toRawUTF8(), juce::String (port).toRawUTF8(), &hints, &found) != 0)
        return false;

    // One deadline covers every address in the list, so timeoutMs bounds the whole connect phase
    // rather than each attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (auto* a = found; a != nullptr && socketFd < 0 && ! cancelled; a = a->ai_next)
    {
        // The descriptor is stored straight away so the loop condition sees success; a failed
        // attempt resets it to -1 and the next address is tried.
        socketFd = ::socket (a->ai_family, a->ai_socktype, a->ai_protocol);
        if (socketFd < 0)
            continue;
#if defined(SO_NOSIGPIPE)
        const int on = 1;
        ::setsockopt (socketFd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof (on));
#endif
        bool connected = false;
        if (setNonBlocking (socketFd))
        {
            // A non-blocking connect can finish at once, as on loopback, or report EINPROGRESS;
            // any other error moves on to the next address.
            if (::connect (socketFd, a->ai_addr, a->ai_addrlen) == 0)
                connected = true;
            else if (errno == EINPROGRESS)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
                    deadline - std::chrono::steady_clock::now()).count();
                int error = 0;
                socklen_t size = sizeof (error);
                // After the socket becomes writable, SO_ERROR tells whether the connect succeeded;
                // a refusal shows up as a nonzero error here.
                connected = left > 0 && waitFor (POLLOUT, static_cast<int> (left)) == Wait::ready
                            && ::getsockopt (socketFd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
        if (! connected)
        {
            ::close (socketFd);
            socketFd = -1;
        }
    }
    ::freeaddrinfo (found);
    // After a cancel the loop ends with no connected socket, so this is false.
    return socketFd >= 0;
}

bool PlainHttpStream::sendRequest (const std::string& request)
{
    std::size_t sent = 0;
    while (sent < request.size())
    {
        // No time limit here or in readHead() and read(): a peer that stops responding is left to
        // cancel().
        if (waitFor (POLLOUT, -1) != Wait::ready)
            return false;
        const auto n = ::send (socketFd, request.data() + sent, request.size() - sent, kSendFlags);
        // EAGAIN, EWOULDBLOCK and EINTR retry; a partial send advances `sent` and waits for room
        // again.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (n > 0)
            sent += static_cast<std::size_t> (n);
    }
    return true;
}

bool PlainHttpStream::connect (int timeoutMs)
{
    HttpTarget target;
    if (! parseHttpUrl (url, target) || ! openSocket (target.host, target.port, timeoutMs))
    {
        // Set here so a later read() returns -1.
        failed = true;
        return false;
    }

    // An IPv6 host is bracketed again for the Host header and port 80 is left out: host "::1" on
    // port 8080 gives "[::1]:8080".
    const auto host = (target.host.containsChar (':') ? "[" + target.host + "]" : target.host)
                      + (target.port == 80 ? juce::String() : ":" + juce::String (target.port));
    // HTTP/1.0 with Connection: close means the body ends at Content-Length or at the connection's
    // close, which is all read() can frame.
    const std::string request = ("GET " + target.path + " HTTP/1.0\r\n"
                                 + "Host: " + host + "\r\n"
                                 + "User-Agent: Lumetta/" + runningVersionText() + "\r\n"
                                 + "Accept: application/json\r\n"
                                 + "Connection: close\r\n\r\n")
                                    .toStdString();
    failed = ! sendRequest (request) || ! readHead();
    return ! failed;
}

bool PlainHttpStream::readHead()
{
    std::string head;
    std::size_t end = std::string::npos;
    while (end == std::string::npos)
    {
        // Each recv asks for no more than the room left under kMaxHeadBytes, so a head that
        // reaches the cap without a blank line fails instead of growing.
        if (head.size() >= kMaxHeadBytes || waitFor (POLLIN, -1) != Wait::ready)
            return false;
        char chunk[512];
        const auto n = ::recv (socketFd, chunk, std::min (sizeof (chunk), kMaxHeadBytes - head.size()), 0);
        // A close before the blank line means no complete head, so connect() fails.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        if (n > 0)
            head.append (chunk, static_cast<std::size_t> (n));
        end = head.find ("\r\n\r\n");
    }
    // Bytes after the blank line are the start of the body; the head is cut to exclude the
    // terminator.
    bodyStart = head.substr (end + 4);
    head.resize (end);

    // "HTTP/1.x NNN ..."
    if (head.size() < 12 || head.compare (0, 7, "HTTP/1.") != 0 || head[8] != ' ')
        return false;
    // "HTTP/1.1 200 OK" passes: byte 8 is a space and bytes 9 to 11 are the digits of 200.
    for (int i = 9; i < 12; ++i)
        if (head[(std::size_t) i] < '0' || head[(std::size_t) i] > '9')
            return false;
    statusCode = std::stoi (head.substr (9, 3));

    // Header lines start after the status line; the last line ends at the head's end, since the
    // blank-line terminator was cut off.
    std::size_t lineStart = head.find ("\r\n");
    while (lineStart != std::string::npos)
    {
        lineStart += 2;
        const auto lineEnd = head.find ("\r\n", lineStart);
        const auto line = head.substr (lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        std::string value;
        if (headerValue (line, "Content-Length", value))
        {
            // Digits only, and one length: two different ones leave the body's end unknown.
            if (value.empty() || value.size() > 18 || value.find_first_not_of ("0123456789") != std::string::npos)
                return false;
            // At most 18 digits always fit in a signed 64-bit value, so stoll cannot overflow.
            const auto length = std::stoll (value);
            // A repeated Content-Length with the same value is accepted.
            if (announcedLength >= 0 && announcedLength != length)
                return false;
            announcedLength = length;
        }
        // A body in any transfer coding (chunked, after an HTTP/1.0 request) cannot be framed here.
        if (headerValue (line, "Transfer-Encoding", value))
            return false;
        lineStart = lineEnd;
    }

    // Bytes beyond the announced length are dropped: with 10 announced and 15 already received, 10
    // remain.
    if (announcedLength >= 0 && static_cast<juce::int64> (bodyStart.size()) > announcedLength)
        bodyStart.resize (static_cast<std::size_t> (announcedLength));
    // A zero-length body is at its end before any read.
    exhausted = announcedLength == 0;
    return true;
}

int PlainHttpStream::read (char* dest, int maxBytes)
{
    // Once failed or cancelled, every call returns -1.
    if (failed || cancelled)
        return fail();
    if (exhausted || maxBytes <= 0)
        return 0;

    auto want = static_cast<std::size_t> (maxBytes);
    // The request is capped at the bytes still owed, so a read never goes past the body: 100
    // announced, 90 received and maxBytes 512 ask for 10.
    if (announcedLength >= 0)
        want = std::min (want, static_cast<std::size_t> (announcedLength - bodyReceived));

    std::size_t got = 0;
    // The bytes received with the head are used up before the socket is read again.
    if (bodyStartRead < bodyStart.size())
    {
        got = std::min (want, bodyStart.size() - bodyStartRead);
        std::copy_n (bodyStart.data() + bodyStartRead, got, dest);
        bodyStartRead += got;
    }
    else
    {
        for (;;)
        {
            if (waitFor (POLLIN, -1) != Wait::ready)
                return fail();
            const auto n = ::recv (socketFd, dest, want, 0);
            if (n > 0)
            {
                got = static_cast<std::size_t> (n);
                break;
            }
            if (n == 0)
            {
                // The connection's end: the body's end unless a longer one was announced.
                if (announcedLength >= 0)
                    return fail();
                exhausted = true;
                return 0;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return fail();
        }
    }

    bodyReceived += static_cast<juce::int64> (got);
    // With a length announced, the stream ends when it is reached; without one, only a close sets
    // exhausted.
    exhausted = announcedLength >= 0 && bodyReceived >= announcedLength;
    return static_cast<int> (got);
}
} // namespace lumetta::updates
