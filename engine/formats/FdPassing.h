#pragma once
// One message with open descriptors attached, over a Unix socket: how the SVG reader hands a
// drawing's connection to the renderer's fork server, and how the server answers with a
// handle on the process it started. POSIX only; shared by both programs.
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace FdPassing {

constexpr int MaxFds = 4;

// Sends Size bytes and Count descriptors (Count <= MaxFds) as one message; false on failure.
inline bool Send(int Socket, const void* Data, std::size_t Size, const int* Fds, int Count) {
    iovec Part = {const_cast<void*>(Data), Size};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * MaxFds)] = {};
    msghdr Message = {};
    Message.msg_iov = &Part;
    Message.msg_iovlen = 1;
    if (Count > 0) {
        Message.msg_control = Control;
        Message.msg_controllen = CMSG_SPACE(sizeof(int) * std::size_t(Count));
        cmsghdr* Header = CMSG_FIRSTHDR(&Message);
        Header->cmsg_level = SOL_SOCKET;
        Header->cmsg_type = SCM_RIGHTS;
        Header->cmsg_len = CMSG_LEN(sizeof(int) * std::size_t(Count));
        std::memcpy(CMSG_DATA(Header), Fds, sizeof(int) * std::size_t(Count));
    }
    ssize_t Sent;
    do {
        Sent = sendmsg(Socket, &Message, MSG_NOSIGNAL);
    } while (Sent < 0 && errno == EINTR);
    return Sent == ssize_t(Size);
}

// Receives one message of at most Size bytes; its descriptors (made close-on-exec) go to Fds,
// their number to Count. Returns the bytes received, 0 at the end of the connection, -1 on
// failure.
inline ssize_t Receive(int Socket, void* Data, std::size_t Size, int* Fds, int& Count) {
    iovec Part = {Data, Size};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * MaxFds)] = {};
    msghdr Message = {};
    Message.msg_iov = &Part;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    ssize_t Got;
    do {
        Got = recvmsg(Socket, &Message, MSG_CMSG_CLOEXEC);
    } while (Got < 0 && errno == EINTR);
    Count = 0;
    for (cmsghdr* Header = CMSG_FIRSTHDR(&Message); Header; Header = CMSG_NXTHDR(&Message, Header)) {
        if (Header->cmsg_level != SOL_SOCKET || Header->cmsg_type != SCM_RIGHTS) continue;
        const int Here = int((Header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < Here; ++i) {
            int Fd;
            std::memcpy(&Fd, CMSG_DATA(Header) + sizeof(int) * std::size_t(i), sizeof Fd);
            if (Count < MaxFds)
                Fds[Count++] = Fd;
            else
                ::close(Fd);
        }
    }
    return Got;
}

}  // namespace FdPassing
#endif
