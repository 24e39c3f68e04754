// Writes the seed corpus of the fuzz harness: small store files made by the
// store itself, each preceded by a few operations in the harness's input
// layout (count byte, then four bytes per operation: kind, key, index,
// length). Usage: make_seeds OUTPUT_DIR
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/support/records.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kFile = "seed.vek";

void must(int32_t rc, const char* what) {
    if (rc != VEK_OK) {
        std::fprintf(stderr, "make_seeds: %s failed: %d\n", what, rc);
        std::exit(1);
    }
}

Bytes load() {
    std::ifstream in(kFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void fresh() {
    std::remove(kFile);
    VekHandle h{};
    must(vek_create(kFile, &h), "create");
    vek_close(&h);
}

void add(int32_t key, const Bytes& data) {
    VekHandle h{};
    must(vek_open(kFile, VEK_MODE_READWRITE, &h), "open");
    const uint8_t none = 0;  // a zero-length record still needs a pointer
    must(vek_insert(&h, key, int32_t(data.size()), data.empty() ? &none : data.data()), "insert");
    vek_close(&h);
}

Bytes category(int32_t id, const std::string& name) { return testing_support::category_bytes(id, name); }

Bytes word(const std::string& title, const std::string& body) { return testing_support::word_bytes(title, body); }

// Replaces (rewrite) or deletes record `index` of group `key`.
void change(int32_t key, int32_t index, const Bytes* replacement) {
    VekHandle h{};
    must(vek_open(kFile, VEK_MODE_READWRITE, &h), "open");
    must(seek_record(&h, key, index), "seek");
    if (replacement) must(rewrite_current(&h, replacement->data(), int32_t(replacement->size())), "rewrite");
    else must(vek_delete(&h), "delete");
    vek_close(&h);
}

void sample_collection() {
    fresh();
    add(0, category(1, "daily"));
    add(0, category(4, "\x93\xfa\x96\x7b"));  // Shift_JIS text
    add(0, category(2, "work"));
    for (int i = 0; i < 3; ++i) add(1, word("t" + std::to_string(i), "body " + std::to_string(i)));
    for (int i = 0; i < 3; ++i) add(4, word("w" + std::to_string(i), std::string(127, char('a' + i))));
}

int written = 0;
std::string out_dir;

void emit(const std::string& name, const Bytes& file, const Bytes& ops) {
    Bytes input;
    input.push_back(static_cast<uint8_t>(ops.size() / 4));
    input.insert(input.end(), ops.begin(), ops.end());
    input.insert(input.end(), file.begin(), file.end());
    std::ofstream out(out_dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    ++written;
}

// Each header the change rewrote (same offset, other bytes) reverted on its
// own: the states a write interrupted between two link updates can leave.
void emit_partial(const std::string& name, const Bytes& before, const Bytes& after, const Bytes& ops) {
    int n = 0;
    for (size_t at = 512; at + 36 <= before.size(); at += 4) {
        bool differs = false;
        for (size_t i = at; i < at + 36; ++i) differs |= before[i] != after[i];
        const bool header = before[at + 8] == (at & 0xff) && before[at + 9] == ((at >> 8) & 0xff);
        if (!differs || !header) continue;
        Bytes partial = after;
        std::copy(before.begin() + long(at), before.begin() + long(at + 36), partial.begin() + long(at));
        emit(name + "-" + std::to_string(n++), partial, ops);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
        return 2;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
    out_dir = argv[1][0] == '/' ? argv[1] : std::string(cwd) + "/" + argv[1];
    char pattern[] = "/tmp/pelumo-seeds-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) return 1;

    // kind: 0 insert, 1 insert before, 2 delete, 3 rewrite, 4 add category,
    // 5 delete category; key byte below 0x80 picks an existing group.
    const Bytes add_ops = {4, 0, 0, 68, 4, 0, 0, 68, 0, 0x82, 0, 192};
    const Bytes edit_ops = {3, 0, 1, 68, 1, 1, 0, 192, 2, 2, 2, 0, 5, 0, 0, 0};
    const Bytes head_ops = {3, 0, 0, 68, 2, 1, 0, 0, 1, 2, 0, 7, 0, 0x85, 0, 3};

    fresh();
    emit("empty", load(), {});
    emit("empty-add", load(), add_ops);

    sample_collection();
    emit("collection", load(), edit_ops);
    emit("collection-heads", load(), head_ops);

    // Dead space and promoted heads.
    const Bytes renamed = category(4, "renamed");
    change(0, 1, &renamed);
    change(1, 0, nullptr);
    const Bytes edited = word("first", "edited");
    change(4, 0, &edited);
    change(0, 0, nullptr);
    emit("changed", load(), edit_ops);

    // Records the catalogue has to survive: short, long, zero length,
    // unterminated text, ids below 1, duplicate and largest ids.
    fresh();
    add(0, Bytes{7, 0});
    add(0, Bytes(100, 0x41));
    add(0, Bytes{});
    add(0, category(0, "zero"));
    add(0, category(-1, "minus"));
    add(0, category(3, "dup"));
    add(0, category(3, "dup"));
    add(3, Bytes(5, 'x'));
    add(3, Bytes(300, 'y'));
    emit("damaged-records", load(), {5, 0, 5, 0, 5, 0, 3, 0, 3, 1, 1, 9});
    fresh();
    add(0, category(INT32_MAX, "last id"));
    emit("largest-id", load(), {4, 0, 0, 0});

    // Interrupted changes: every rewritten header reverted on its own.
    struct Step {
        const char* name;
        int32_t key, index;
        bool rewrite;
    };
    for (const Step& s : {Step{"cut-rewrite-member", 1, 1, true}, Step{"cut-rewrite-head", 4, 0, true},
                          Step{"cut-delete-head", 1, 0, false}, Step{"cut-delete-member", 4, 1, false},
                          Step{"cut-delete-category", 0, 2, false}}) {
        sample_collection();
        const Bytes before = load();
        const Bytes replacement = s.key == 0 ? category(9, "new") : word("new", "new");
        change(s.key, s.index, s.rewrite ? &replacement : nullptr);
        emit_partial(s.name, before, load(), edit_ops);
    }

    std::remove(kFile);
    rmdir(pattern);
    std::printf("%d seeds written to %s\n", written, out_dir.c_str());
    return 0;
}
