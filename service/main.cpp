// pixhoard-service: command line, signals, the ready line and --stop.
#include "service/service.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace pxh::service;

namespace {

constexpr const char* KUsage = R"(Usage: pixhoard-service [options]

Serves Pixhoard's uploads: the upload protocol, the FTP intake for large files and the links it hands out.

  --data DIR              data folder (default $XDG_DATA_HOME/pixhoard-service)
  --port N                HTTP port, 0 for any free one (default 47800)
  --listen ADDR           address to listen on (default 127.0.0.1)
  --public-root URL       prefix of every link handed out (default http://ADDR:PORT/)
  --ftp-port N            FTP intake port (default: HTTP port + 21; any free one with --port 0)
  --intake-account NAME   account name of the FTP intake (default pixhoard; its password is fixed)
  --passive-ports A-B     passive port range of the intake
  --intake-throttle N     test mode: the intake moves at most N bytes/s in each direction
  --no-intake             run without the FTP intake
  --accounts FILE         add or update the accounts of FILE, one NAME:PASSWORD a line; "-" reads them
                          from standard input. The file must be readable by this user only.
  --account NAME:PASS     add or update an account (repeatable); the password shows in the process
                          list, readable by every user: prefer --accounts
  --guest NAME:PASS       the shared guest credentials (default guest:plumb)
  --reservation-window S  seconds a reservation waits for its file (default 3600)
  --claim-window S        seconds an intake file waits for its claim (default 3600)
  --workers N             request worker threads (default 48)
  --test-mode             request log and scripted replies under /_test/, and the cloud-disk fake (loopback only)
  --fixtures DIR          with --test-mode: files served at /_test/files/NAME?type=T&status=N
  --verbose               log each request's method, path and status to stderr
  --stop                  end the service running on --port (default 47800) with this data folder
  --help                  this text

Prints "service ROOT ftp HOST:PORT" once both listeners accept connections; SIGTERM ends it.
)";

// The data folder: a non-empty XDG_DATA_HOME wins, then HOME; with neither, the path is relative
// to the working directory. For example, with XDG_DATA_HOME unset and HOME=/home/a the result is
// /home/a/.local/share/pixhoard-service.
fs::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "pixhoard-service";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".local/share/pixhoard-service";
}

// The pid file is keyed by port, so --stop must be given the same --port and --data as the running
// service. Port 47800 gives DATA/run/service-47800.pid. main writes it with the port actually
// bound, so a service started with --port 0 is stopped by giving the port it reported.
fs::path PidFile(const fs::path& ADataDir, int APort) {
    return ADataDir / "run" / ("service-" + std::to_string(APort) + ".pid");
}

// Compares the file name of the process's executable under /proc, so a pid reused by another
// program is not taken for the service. Any error, such as a vanished process or an unreadable
// link, yields false.
bool IsService(pid_t APid) {
    std::error_code error;
    const auto exe = fs::read_symlink("/proc/" + std::to_string(APid) + "/exe", error);
    return !error && exe.filename() == "pixhoard-service";
}

// Sends SIGTERM to the pid from the pid file and polls until the process is gone. The result is
// the exit status: 0 once stopped, 1 when no service was found or it did not stop in time.
int StopRunning(const fs::path& ADataDir, int APort) {
    std::ifstream in(PidFile(ADataDir, APort));
    pid_t pid = 0;
    // Refuses a missing or unreadable file, a non-number, zero or a negative pid, and a pid whose
    // executable is not the service.
    if (!(in >> pid) || pid <= 0 || !IsService(pid)) {
        std::cerr << "pixhoard-service: no service runs on port " << APort << " with data in " << ADataDir
                  << "\n";
        return 1;
    }
    ::kill(pid, SIGTERM);
    // 200 polls of 50 ms each give the service about ten seconds to finish Stop and exit.
    for (int i = 0; i < 200; ++i) {
        // A zombie has no program any more: it is stopped, only not yet reaped by its parent.
        if (::kill(pid, 0) != 0 || !IsService(pid))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After the wait the process is left as it is and only the failure is reported.
    std::cerr << "pixhoard-service: the service did not stop\n";
    return 1;
}

// The whole text must be a non-negative int: "12x", "-1", "" and values past int's range all end
// in the same invalid_argument naming the option. std::stoi's own exceptions are swallowed so that
// message is uniform.
int Number(const std::string& AText, const char* AOption) {
    try {
        size_t used = 0;
        const int value = std::stoi(AText, &used);
        if (used == AText.size() && value >= 0)
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument(std::string("bad number for ") + AOption);
}

// Splits at the first colon, so the password may itself hold colons: "a:b:c" gives ("a", "b:c").
// The name must not be empty; the password may be.
std::pair<std::string, std::string> NamePassword(const std::string& AText, const char* AOption) {
    const auto colon = AText.find(':');
    if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument(std::string(AOption) + " takes NAME:PASSWORD");
    return {AText.substr(0, colon), AText.substr(colon + 1)};
}

// Accounts as NAME:PASSWORD lines, from a file only its owner can read or from standard input.
std::vector<std::pair<std::string, std::string>> ReadAccounts(const std::string& APath) {
    std::ifstream file;
    if (APath != "-") {
        // stat comes first so the owner and mode are checked before any password is read.
        struct stat info {};
        if (::stat(APath.c_str(), &info) != 0)
            throw std::invalid_argument("cannot read the accounts file " + APath);
        // Passwords in a file others can read are as good as published.
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::getuid())
            throw std::invalid_argument("the accounts file " + APath +
                                        " must belong to this user and be readable by it only (chmod 600)");
        file.open(APath);
        if (!file)
            throw std::invalid_argument("cannot read the accounts file " + APath);
    }
    // "-" takes the lines from standard input, read at the moment the option is parsed.
    std::istream& in = APath == "-" ? std::cin : file;
    std::vector<std::pair<std::string, std::string>> accounts;
    for (std::string line; std::getline(in, line);) {
        // Dropping a trailing CR lets files with CRLF line ends give the same passwords.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line.front() == '#')
            continue;
        // A line without a colon, or with nothing before it, throws; main turns that into exit
        // status 2 with the usage text.
        accounts.push_back(NamePassword(line, "--accounts"));
    }
    return accounts;
}

// A purely textual test: any address starting "127.", the literal "::1" or the name localhost.
// Other spellings of a loopback address return false.
bool IsLoopback(const std::string& AAddress) {
    return AAddress.rfind("127.", 0) == 0 || AAddress == "::1" || AAddress == "localhost";
}

} // namespace

int main(int argc, char** argv) {
    TServiceSettings settings;
    std::vector<std::pair<std::string, std::string>> accounts;
    bool stop = false;
    bool ftpPortGiven = false;
    bool throttled = false;
    try {
        // Options act in order: a repeated setting keeps its last value, while accounts from
        // --account and --accounts accumulate.
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            // Takes the next argument as this option's value and advances i past it; an option at
            // the end of the line throws.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(option + " needs a value");
                return argv[++i];
            };
            // --help prints and exits at once, before any later option is looked at.
            if (option == "--help") {
                std::cout << KUsage;
                return 0;
            } else if (option == "--data") {
                settings.DataDir = value();
            } else if (option == "--port") {
                settings.Port = Number(value(), "--port");
            } else if (option == "--listen") {
                settings.ListenAddress = value();
            } else if (option == "--public-root") {
                settings.PublicRoot = value();
            } else if (option == "--ftp-port") {
                settings.IntakePort = Number(value(), "--ftp-port");
                ftpPortGiven = true;
            } else if (option == "--intake-account") {
                settings.IntakeAccount = value();
            } else if (option == "--passive-ports") {
                // Both are passed to the intake as argument pairs unchecked; giving an option
                // twice appends its pair twice.
                settings.IntakeArguments.insert(settings.IntakeArguments.end(), {"--passive-ports", value()});
            } else if (option == "--intake-throttle") {
                settings.IntakeArguments.insert(settings.IntakeArguments.end(), {"--throttle", value()});
                throttled = true;
            } else if (option == "--no-intake") {
                settings.StartIntake = false;
            } else if (option == "--accounts") {
                const auto read = ReadAccounts(value());
                accounts.insert(accounts.end(), read.begin(), read.end());
            } else if (option == "--account") {
                accounts.push_back(NamePassword(value(), "--account"));
            } else if (option == "--guest") {
                std::tie(settings.GuestUser, settings.GuestPassword) = NamePassword(value(), "--guest");
            } else if (option == "--reservation-window") {
                settings.ReservationSeconds = Number(value(), "--reservation-window");
            } else if (option == "--claim-window") {
                settings.ClaimSeconds = Number(value(), "--claim-window");
            } else if (option == "--workers") {
                // Fewer than 4 workers is raised to 4: --workers 1 runs with 4.
                settings.Workers = size_t(std::max(4, Number(value(), "--workers")));
            } else if (option == "--test-mode") {
                settings.TestMode = true;
            } else if (option == "--fixtures") {
                settings.FixtureDir = value();
            } else if (option == "--verbose") {
                settings.Verbose = true;
            } else if (option == "--stop") {
                stop = true;
            } else {
                throw std::invalid_argument("unknown option " + option);
            }
        }
    } catch (const std::exception& error) {
        // Every parse error, from a bad number to an unreadable accounts file, ends with status 2
        // and the usage text.
        std::cerr << "pixhoard-service: " << error.what() << "\n" << KUsage;
        return 2;
    }
    // The default data folder is filled in after parsing so that --stop uses it too.
    if (settings.DataDir.empty())
        settings.DataDir = DefaultDataDir();
    // --stop returns before the other checks and before taking the lock, which the running service
    // holds.
    if (stop)
        return StopRunning(settings.DataDir, settings.Port);
    // Checked after parsing, so the order of --intake-throttle and --test-mode on the command line
    // does not matter.
    if (throttled && !settings.TestMode) {
        std::cerr << "pixhoard-service: --intake-throttle needs --test-mode\n";
        return 2;
    }
    if (settings.TestMode && !IsLoopback(settings.ListenAddress)) {
        std::cerr << "pixhoard-service: --test-mode needs a loopback address\n";
        return 2;
    }
    // The default FTP port is 21 above the HTTP port: --port 8000 gives 8021. With --port 0 it
    // stays 0, so any free port is taken.
    if (!ftpPortGiven)
        settings.IntakePort = settings.Port == 0 ? 0 : settings.Port + 21;

    // Signals are taken by sigwait below; threads and the intake child must not see them first.
    sigset_t signals;
    // The set holds exactly the signals that end the service; the same set is later passed to
    // sigwait.
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // Uploads, accounts and intake files are this user's alone, whatever the umask it was started with.
    ::umask(077);
    // Waiting connections each hold a descriptor; a desktop's soft limit of 1024 would run out first.
    rlimit files{};
    // The soft limit is raised only when it is below the hard limit, to at most 65536. A soft 1024
    // with a hard 524288 becomes 65536; with a hard 4096 it becomes 4096.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    try {
        // The run folder holds the lock and the pid files, so it must exist before either is
        // opened.
        fs::create_directories(settings.DataDir / "run");
        // One service per data folder: two would share the intake folders and the store.
        const int lock =
            ::open((settings.DataDir / "run" / "service.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a second service fail at once instead of waiting. The descriptor stays
        // open for the life of the process, so the lock ends only when the process does.
        if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            std::cerr << "pixhoard-service: another service uses " << settings.DataDir << "\n";
            return 1;
        }
        // Accounts are added after the service is built and before Start, so they exist before any
        // request can arrive.
        TService service(settings);
        for (const auto& [name, password] : accounts)
            service.Accounts().AddOrUpdate(name, password);
        service.Start();
        // Written only after Start, using the port actually bound, which differs from
        // settings.Port when that was 0.
        const fs::path pidFile = PidFile(settings.DataDir, service.HttpPort());
        {
            std::ofstream out(pidFile);
            out << ::getpid() << "\n";
        }
        // The ready line is printed only after Start returns. It shows "-" in place of HOST:PORT
        // when FtpPort is not positive, and std::endl flushes it so a parent reading a pipe sees
        // it at once.
        std::cout << "service " << service.PublicRoot() << " ftp ";
        if (service.FtpPort() > 0)
            std::cout << service.IntakeHost() << ":" << service.FtpPort();
        else
            std::cout << "-";
        std::cout << std::endl;

        int received = 0;
        ::sigwait(&signals, &received);
        service.Stop();
        std::error_code error;
        // The error_code overload keeps a pid file that is already gone from throwing during
        // shutdown.
        fs::remove(pidFile, error);
    } catch (const std::exception& error) {
        // Failures while setting up or starting the service end with status 1.
        std::cerr << "pixhoard-service: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
