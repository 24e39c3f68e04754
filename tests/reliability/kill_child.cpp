// Runs the standard action script on "pelumo.vek" in DIR and keeps, in the
// 4-byte file PROGRESS, the number of actions that have reported success;
// or, given a bulk procedure (import, delete-category, compact), runs that
// one on the file it finds and counts 1 once it reports success.
// The count goes through a shared memory mapping rather than a write call,
// so that the parent can kill this process at its Nth write system call and
// only the store's own writes are counted.
//   kill_child DIR PROGRESS [import|delete-category|compact]
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "store/vek.h"
#include "tests/reliability/actions.h"

int main(int argc, char** argv) {
    if ((argc != 3 && argc != 4) || chdir(argv[1]) != 0) return 2;
    const int fd = open(argv[2], O_RDWR);
    if (fd < 0) return 2;
    void* map = mmap(nullptr, sizeof(int32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return 2;
    auto* done = static_cast<volatile int32_t*>(map);
    if (argc == 4) {
        const std::string which = argv[3];
        using reliability::Bulk;
        const Bulk procedure = which == "import" ? Bulk::Import
                               : which == "compact" ? Bulk::Compact
                                                    : Bulk::DeleteLargeCategory;
        if (!reliability::run_bulk(procedure)) return 3;
        *done = 1;
        return 0;
    }
    for (const reliability::Action& action : reliability::standard_script()) {
        if (reliability::run_action(action) != VEK_OK) return 3;
        *done = *done + 1;
    }
    return 0;
}
