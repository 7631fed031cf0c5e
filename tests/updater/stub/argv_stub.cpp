// Appends one line to $UPDATER_STUB_LOG: its arguments (argv[0] first) separated by 0x1F.
// With $UPDATER_STUB_SLEEP it then stays running that many seconds; $UPDATER_STUB_EXIT is its
// exit status.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("UPDATER_STUB_LOG"); log && *log) {
        std::string line;
        for (int i = 0; i < argc; ++i) {
            if (i) line.push_back('\x1f');
            line += argv[i];
        }
        line.push_back('\n');
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write, so that lines of programs running side by side do not mix.
            const ssize_t n = ::write(fd, line.data(), line.size());
            (void)n;
            ::close(fd);
        }
    }
    if (const char* wait = std::getenv("UPDATER_STUB_SLEEP"); wait && *wait) {
        const int seconds = std::atoi(wait);
        if (seconds > 0 && seconds < 600) ::sleep(static_cast<unsigned>(seconds));
    }
    if (const char* status = std::getenv("UPDATER_STUB_EXIT"); status && *status) return std::atoi(status);
    return 0;
}
