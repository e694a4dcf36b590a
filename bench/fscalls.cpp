// benchfscalls: the file-system calls of writing one small PNG, without the
// PNG: each way of putting an output file in place replayed call for call on
// a tree shaped like benchrun's font tree, every call timed on its own.
//
//   benchfscalls [--dir DIR] [--folders 8] [--files 768] [--bytes 148]
//                [--passes 9]
//
// A pass of one way writes every name of the tree first as a new name (no
// file there), then again over the files it just wrote (replacing), as
// benchrun's font tree does; the ways take turns, the order rotating from
// pass to pass, and the tree is emptied before each.  Printed per file:
// medians over the passes of processor time and wall time of the whole
// sequence, and of the wall time of each call.
//
// The ways:
//   in place     the path opened with O_CREAT|O_TRUNC (fopen "w+b"), write,
//                close
//   unnamed      the tools' output file (outputfile.cpp): the name judged
//                (fstatat), an unnamed file (O_TMPFILE) opened as a stream
//                (fdopen asks for its flags), write, and linkat onto a free
//                name; over a file the name is judged again, the mode set
//                (fchmod), the file linked to a temporary name with the
//                signals blocked and renamed over the name
//   named        a temporary file created by path (O_EXCL) beside the
//                output, written, closed and renamed by path onto the name;
//                over a file the name's write access is asked too
//   unnamed lean the unnamed way without the judging fstatat and the flags
//                query on a free name, and without the fchmod when the mode
//                is already the one the new file has
//   mixed        unnamed lean on a free name; over a file a named temporary
//                file created relative to the directory, renamed over it
//   exclusive    a free name created itself (O_EXCL, never replacing
//                anything) with the signals blocked, as a temporary file is
//                registered for removal, then written and closed; over a
//                file as unnamed lean
//
// The figures are for comparing the ways on this machine's file system; the
// file contents and sizes are those of a small glyph PNG.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clocks.h"

namespace {

namespace fs = std::filesystem;

enum class way { inplace, unnamed, named, lean, mixed, exclusive };
constexpr way ways[] = {way::inplace, way::unnamed, way::named, way::lean, way::mixed, way::exclusive};
constexpr int waycount = 6;

const char* wayname(way w)
{
    switch (w) {
    case way::inplace: return "in place";
    case way::unnamed: return "unnamed";
    case way::named: return "named";
    case way::lean: return "unnamed lean";
    case way::mixed: return "mixed";
    default: return "exclusive";
    }
}

// The wall time of each call of one sequence, summed over a pass by the
// call's label.
struct calltimes {
    std::map<std::string, double> spent;

    template <typename Call>
    long operator()(const char* label, Call call)
    {
        double start = seconds(CLOCK_MONOTONIC);
        long result = call();
        spent[label] += seconds(CLOCK_MONOTONIC) - start;
        return result;
    }
};

[[noreturn]] void fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "benchfscalls: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

struct folder {
    std::string path;  // with a trailing '/'
    int fd = -1;
};

struct setup {
    std::vector<folder> folders;
    std::vector<std::string> names;  // the same names in every folder
    std::vector<char> bytes;
    mode_t created = 0;  // the mode a new file gets: 0666 less the umask
};

unsigned tempcounter = 0;

std::string tempname()
{
    static const unsigned long process = static_cast<unsigned long>(getpid());
    char name[48];
    std::snprintf(name, sizeof name, ".conv%lu-%u.tmp", process, tempcounter++);
    return name;
}

void writeall(calltimes& t, int fd, const setup& s)
{
    if (t("write", [&] { return static_cast<long>(write(fd, s.bytes.data(), s.bytes.size())); }) !=
        static_cast<long>(s.bytes.size()))
        fail("write", "");
}

// The signals the tools' temporary-file registration holds back.
sigset_t blockable()
{
    sigset_t set;
    sigfillset(&set);
    for (int keep : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU,
                     SIGURG, SIGXFSZ, SIGWINCH, SIGSYS})
        sigdelset(&set, keep);
    return set;
}

void linkunnamed(calltimes& t, const char* label, int fd, int dir, const std::string& name)
{
    if (t(label, [&] { return static_cast<long>(linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH)); }) != 0)
        fail("linkat", name);
}

// One output file written the given way at name in f; replacing tells
// whether a file stands there (the sequences judge it as the tools would).
void output(way w, bool replacing, const folder& f, const std::string& name, const setup& s, calltimes& t)
{
    static const sigset_t signals = blockable();
    struct stat st {};
    const std::string path = f.path + name;
    switch (w) {
    case way::inplace: {
        int fd = static_cast<int>(t("openat (path, O_TRUNC)", [&] {
            return static_cast<long>(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
        }));
        if (fd < 0)
            fail("open", path);
        writeall(t, fd, s);
        t("close", [&] { return static_cast<long>(close(fd)); });
        return;
    }
    case way::exclusive:
        if (!replacing) {
            sigset_t saved;
            t("sigprocmask x2", [&] { return static_cast<long>(sigprocmask(SIG_BLOCK, &signals, &saved)); });
            int fd = static_cast<int>(t("openat (name, O_EXCL)", [&] {
                return static_cast<long>(openat(f.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            }));
            t("sigprocmask x2", [&] { return static_cast<long>(sigprocmask(SIG_SETMASK, &saved, nullptr)); });
            if (fd < 0)
                fail("openat", name);
            writeall(t, fd, s);
            t("close", [&] { return static_cast<long>(close(fd)); });
            return;
        }
        [[fallthrough]];
    case way::unnamed:
    case way::lean:
    case way::mixed: {
        bool lean = w != way::unnamed;
        if (!lean || replacing)
            t("fstatat (judge)",
              [&] { return static_cast<long>(fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)); });
        if (w == way::mixed && replacing) {
            sigset_t saved;
            std::string temp = tempname();
            t("sigprocmask x2", [&] { return static_cast<long>(sigprocmask(SIG_BLOCK, &signals, &saved)); });
            int fd = static_cast<int>(t("openat (temp, O_EXCL)", [&] {
                return static_cast<long>(openat(f.fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            }));
            t("sigprocmask x2", [&] { return static_cast<long>(sigprocmask(SIG_SETMASK, &saved, nullptr)); });
            if (fd < 0)
                fail("openat", temp);
            writeall(t, fd, s);
            t("fstatat (judge)",
              [&] { return static_cast<long>(fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)); });
            if (t("renameat (over a file)",
                  [&] { return static_cast<long>(renameat(f.fd, temp.c_str(), f.fd, name.c_str())); }) != 0)
                fail("renameat", name);
            t("close", [&] { return static_cast<long>(close(fd)); });
            return;
        }
        int fd = static_cast<int>(t("openat (O_TMPFILE)", [&] {
            return static_cast<long>(openat(f.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        }));
        if (fd < 0)
            fail("openat O_TMPFILE", f.path);
        if (!lean)
            t("fcntl (fdopen)", [&] { return static_cast<long>(fcntl(fd, F_GETFL)); });
        writeall(t, fd, s);
        if (!replacing) {
            linkunnamed(t, "linkat (name)", fd, f.fd, name);
        } else {
            t("fstatat (judge)",
              [&] { return static_cast<long>(fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)); });
            if (!lean || (st.st_mode & 0777) != s.created)
                t("fchmod", [&] { return static_cast<long>(fchmod(fd, st.st_mode & 0777)); });
            sigset_t saved;
            std::string temp = tempname();
            t("sigprocmask x2", [&] { return static_cast<long>(sigprocmask(SIG_BLOCK, &signals, &saved)); });
            linkunnamed(t, "linkat (temp name)", fd, f.fd, temp);
            t("sigprocmask x2", [&] { return static_cast<long>(sigprocmask(SIG_SETMASK, &saved, nullptr)); });
            if (t("renameat (over a file)",
                  [&] { return static_cast<long>(renameat(f.fd, temp.c_str(), f.fd, name.c_str())); }) != 0)
                fail("renameat", name);
        }
        t("close", [&] { return static_cast<long>(close(fd)); });
        return;
    }
    case way::named: {
        t("fstatat (judge)",
          [&] { return static_cast<long>(fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW)); });
        if (replacing)
            t("access (W_OK)", [&] { return static_cast<long>(access(path.c_str(), W_OK)); });
        const std::string temp = f.path + tempname();
        int fd = static_cast<int>(t("openat (path, O_EXCL)", [&] {
            return static_cast<long>(open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0666));
        }));
        if (fd < 0)
            fail("open", temp);
        writeall(t, fd, s);
        t("close", [&] { return static_cast<long>(close(fd)); });
        if (t(replacing ? "rename (over a file)" : "rename (name)",
              [&] { return static_cast<long>(rename(temp.c_str(), path.c_str())); }) != 0)
            fail("rename", path);
        return;
    }
    }
}

struct passfigures {
    cost total;                           // per file
    std::map<std::string, double> calls;  // seconds per file
};

passfigures pass(way w, bool replacing, const setup& s)
{
    calltimes t;
    stopwatch watch;
    for (const folder& f : s.folders)
        for (const std::string& name : s.names)
            output(w, replacing, f, name, s, t);
    cost spent = watch.elapsed();
    double files = static_cast<double>(s.folders.size() * s.names.size());
    passfigures result;
    result.total = {spent.wall / files, spent.cpu / files};
    for (const auto& [label, sum] : t.spent)
        result.calls[label] = sum / files;
    return result;
}

void empty(const setup& s)
{
    for (const folder& f : s.folders)
        for (const fs::directory_entry& entry : fs::directory_iterator(f.path))
            fs::remove(entry.path());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

struct series {
    std::vector<double> wall, cpu;
    std::map<std::string, std::vector<double>> calls;
    void add(const passfigures& p)
    {
        wall.push_back(p.total.wall);
        cpu.push_back(p.total.cpu);
        for (const auto& [label, perfile] : p.calls)
            calls[label].push_back(perfile);
    }
};

void print(const char* title, const series (&byway)[waycount])
{
    std::printf("\n%s: us per file (medians of the passes)\n", title);
    std::printf("%-13s %7s %7s   calls (wall)\n", "", "cpu", "wall");
    for (int i = 0; i < waycount; ++i) {
        const series& s = byway[i];
        std::printf("%-13s %7.2f %7.2f  ", wayname(ways[i]), 1e6 * median(s.cpu), 1e6 * median(s.wall));
        for (const auto& [label, values] : s.calls)
            std::printf(" %s %.2f;", label.c_str(), 1e6 * median(values));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path dir = fs::temp_directory_path() / "benchfscalls";
    int folders = 8, files = 768, bytes = 148, passes = 9;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--folders" && i + 1 < argc)
            folders = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--files" && i + 1 < argc)
            files = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--bytes" && i + 1 < argc)
            bytes = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--passes" && i + 1 < argc)
            passes = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: benchfscalls [--dir dir] [--folders n] [--files n] [--bytes n] [--passes n]\n");
            return 2;
        }
    }
    setup s;
    mode_t mask = umask(0);
    umask(mask);
    s.created = 0666 & ~mask;
    s.bytes.assign(static_cast<std::size_t>(bytes), 'x');
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "font%03d.pft.%03d.png", i / 96, i % 96);
        s.names.push_back(name);
    }
    fs::remove_all(dir);
    for (int i = 0; i < folders; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "g%d", i);
        fs::path path = dir / name;
        fs::create_directories(path);
        folder f{path.string() + "/", open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (f.fd < 0)
            fail("open", f.path);
        s.folders.push_back(f);
    }
    std::printf("%d folders of %d files of %d bytes under %s; %d passes, the ways interleaved\n", folders, files, bytes,
                dir.c_str(), passes);
    std::fflush(stdout);

    series fresh[waycount], again[waycount];
    for (int p = 0; p < passes; ++p) {
        for (int step = 0; step < waycount; ++step) {
            int i = (step + p) % waycount;
            empty(s);
            fresh[i].add(pass(ways[i], false, s));
            again[i].add(pass(ways[i], true, s));
        }
    }
    print("new names", fresh);
    print("replacing", again);
    for (const folder& f : s.folders)
        close(f.fd);
    fs::remove_all(dir);
    return 0;
}
