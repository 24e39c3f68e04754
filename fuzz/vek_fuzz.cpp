// Fuzz harness for the store and the catalogue.
//
// Input layout: byte 0 gives the number of operations n (0 to 7), the next
// 4 * n bytes describe them, and everything after that is written as
// "pelumo.vek" in a private working directory. The harness then
//
//  1. opens the file read-only and walks every group it can name, reading
//     every record;
//  2. asks the catalogue for category ids (category_id_at, next_category_id);
//  3. runs the operations, each on a freshly opened read-write handle:
//     insert, insert in front of a record, delete a record, rewrite a
//     record through the store; add a category and delete a category with
//     its words through the program's own procedures.
//
// Every input must end without a crash, a hang or a sanitizer report. When
// the independent checker accepts the file, the harness also knows what the
// file holds and demands exact answers: reads return the checker's records,
// catalogue ids match them, an operation that succeeds changes the records
// exactly as it should and one that fails changes nothing, and the file
// still passes the checker in the mode it passed before.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "store/vek.h"
#include "tests/support/checker.h"

namespace {

using testing_support::CheckedGroup;
using testing_support::CheckMode;
using testing_support::CheckResult;
using testing_support::Record;
using Model = std::vector<CheckedGroup>;

[[noreturn]] void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("vek_fuzz: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

std::string work_dir;

void remove_work_dir() {
    if (work_dir.empty()) return;
    ::unlink((work_dir + "/" + kDataFileName).c_str());
    ::rmdir(work_dir.c_str());
}

// The catalogue addresses "pelumo.vek" in the current directory, so the
// harness moves once into a directory of its own.
void enter_work_dir() {
    if (!work_dir.empty()) return;
    char pattern[] = "/tmp/pelumo-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) fail("no working directory");
    work_dir = pattern;
    std::atexit(remove_work_dir);
}

void write_data_file(const uint8_t* data, size_t size) {
    const int fd = ::open(kDataFileName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) fail("cannot write the data file");
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) fail("cannot write the data file");
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
}

CheckResult check_file(CheckMode mode) { return testing_support::check_store_file(kDataFileName, mode); }

CheckedGroup* find_group(Model& model, int32_t key) {
    for (CheckedGroup& g : model)
        if (g.key == key) return &g;
    return nullptr;
}

std::vector<Record> walk_with_store(VekHandle* handle, int32_t key, int64_t bound) {
    std::vector<Record> records;
    if (vek_find(handle, key) != VEK_OK) return records;
    for (int64_t steps = 0; steps <= bound; ++steps) {
        const int32_t length = vek_length(handle);
        if (length < 0) fail("vek_length %d on a current record", length);
        Record record(static_cast<size_t>(length));
        uint8_t dummy = 0;
        if (vek_read(handle, length, length ? record.data() : &dummy) != VEK_OK) break;
        records.push_back(std::move(record));
        if (vek_next(handle) != VEK_OK) break;
    }
    return records;
}

// Reads every group the store can be asked for; with a model, the reads
// must match it.
void read_everything(const uint8_t* ops, size_t op_bytes, const Model* model, int64_t file_size) {
    VekHandle handle{};
    if (vek_open(kDataFileName, VEK_MODE_READONLY, &handle) != VEK_OK) return;
    std::vector<int32_t> keys = {0, 1, 2, 3, -1, INT32_MIN, INT32_MAX};
    for (size_t i = 0; i < op_bytes; ++i) keys.push_back(ops[i]);
    if (model)
        for (const CheckedGroup& g : *model) keys.push_back(g.key);
    const int64_t bound = file_size / VEK_NODE_SIZE + 1;
    for (const int32_t key : keys) {
        const std::vector<Record> seen = walk_with_store(&handle, key, bound);
        if (!model) continue;
        std::vector<Record> expected;
        for (const CheckedGroup& g : *model)
            if (g.key == key) expected = g.records;
        if (seen != expected) fail("group %d: the store reads %zu records, the checker %zu", key, seen.size(),
                                   expected.size());
    }
    vek_close(&handle);
}

int32_t largest_id(const Model& model) {
    int32_t largest = 0;
    for (const CheckedGroup& g : model)
        if (g.key == kCategoryGroup)
            for (const Record& r : g.records) largest = std::max(largest, decode_category(r.data(), int32_t(r.size())).id);
    return largest;
}

void check_catalogue(const Model* model) {
    for (int32_t index = -1; index < 4; ++index) {
        int32_t id = 0;
        const int32_t rc = category_id_at(index, &id);
        if (rc == VEK_OK && id < 1) fail("category_id_at gave id %d", id);
        if (!model) continue;
        Model copy = *model;
        const CheckedGroup* g = find_group(copy, kCategoryGroup);
        const size_t at = static_cast<size_t>(std::max(index, 0));
        if (g == nullptr || at >= g->records.size()) {
            if (rc == VEK_OK) fail("category_id_at(%d) found a category that is not there", index);
            continue;
        }
        const Record& r = g->records[at];
        const int32_t want = decode_category(r.data(), int32_t(r.size())).id;
        if (want < 1 ? rc != VEK_EINVAL : (rc != VEK_OK || id != want))
            fail("category_id_at(%d): status %d id %d, stored id %d", index, rc, id, want);
    }
    int32_t id = 0;
    const int32_t rc = next_category_id(&id);
    if (rc == VEK_OK && id < 1) fail("next_category_id gave id %d", id);
    if (model) {
        const int32_t largest = largest_id(*model);
        if (largest == INT32_MAX ? rc != VEK_EINVAL : (rc != VEK_OK || id != largest + 1))
            fail("next_category_id: status %d id %d, largest stored %d", rc, id, largest);
    }
}

// One changing operation, described by four input bytes.
struct Op {
    uint8_t kind, key, index, length;
};

int32_t pick_key(const Model* model, uint8_t sel) {
    if ((sel & 0x80) || model == nullptr || model->empty()) return int32_t(sel & 0x7f) - 1;
    return (*model)[sel % model->size()].key;
}

Record make_data(uint8_t length, uint32_t serial) {
    Record data(length);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i < 4 ? serial >> (8 * i) : i ^ serial);
    return data;
}

// Applies a successful removal of record `at` of group `key` to the model.
void model_erase(Model& model, int32_t key, size_t at) {
    CheckedGroup* g = find_group(model, key);
    g->records.erase(g->records.begin() + static_cast<long>(at));
    if (g->records.empty()) model.erase(model.begin() + (g - model.data()));
}

// Runs one operation. With a model, `model` is updated to what the file
// must hold afterwards; `expect_ok` says whether the operation must succeed.
void run_op(const Op& op, uint32_t serial, Model* model) {
    VekHandle handle{};
    if (vek_open(kDataFileName, VEK_MODE_READWRITE, &handle) != VEK_OK) return;
    const int32_t key = pick_key(model, op.key);
    const int32_t index = op.index % 8;
    const Record data = make_data(op.length, serial);
    const uint8_t none = 0;  // a zero-length record still needs a pointer
    const uint8_t* bytes_in = data.empty() ? &none : data.data();
    CheckedGroup* g = model ? find_group(*model, key) : nullptr;
    const bool record_exists = g != nullptr && size_t(index) < g->records.size();
    int32_t rc = VEK_OK;
    switch (op.kind % 6) {
    case 0:  // append
        rc = vek_insert(&handle, key, int32_t(data.size()), bytes_in);
        if (model && key != -1 && rc != VEK_OK) fail("vek_insert(%d) failed: %d", key, rc);
        if (model && rc == VEK_OK) {
            if (g) g->records.push_back(data);
            else model->push_back({key, 0, {data}});
        }
        break;
    case 1:  // insert in front
    case 2:  // delete
    case 3:  // rewrite
        rc = seek_record(&handle, key, index);
        if (model && (rc == VEK_OK) != record_exists) fail("seek_record(%d, %d): %d", key, index, rc);
        if (rc != VEK_OK) break;
        if (op.kind % 6 == 1) rc = vek_insert_before(&handle, int32_t(data.size()), bytes_in);
        else if (op.kind % 6 == 2) rc = vek_delete(&handle);
        else rc = rewrite_current(&handle, bytes_in, int32_t(data.size()));
        if (model && rc != VEK_OK) fail("operation %d on group %d record %d failed: %d", op.kind % 6, key, index, rc);
        if (model && rc == VEK_OK) {
            auto at = g->records.begin() + index;
            if (op.kind % 6 == 1) g->records.insert(at, data);
            else if (op.kind % 6 == 2) model_erase(*model, key, size_t(index));
            else *at = data;
        }
        break;
    case 4: {  // add a category, as the program does
        vek_close(&handle);
        int32_t largest = 0;
        if (model)
            if (const CheckedGroup* c = find_group(*model, kCategoryGroup))
                for (const Record& r : c->records)
                    largest = std::max(largest, decode_category(r.data(), int32_t(r.size())).id);
        const std::string name = std::to_string(serial);
        int32_t id = 0;
        const collection::Status status = collection::add_category(kDataFileName, name, &id);
        if (!model) return;
        if (largest == INT32_MAX) {
            if (status == collection::Status::Ok) fail("a category was added although no id is left");
            return;
        }
        if (status != collection::Status::Ok) fail("adding a category failed: %d", int(status));
        if (id != largest + 1) fail("the new category got id %d, expected %d", id, largest + 1);
        CategoryRecord record{};
        record.id = id;
        set_field(record.name, kNameSize, name);
        uint8_t bytes[kCategoryRecordSize];
        encode_category(record, bytes);
        const Record r(bytes, bytes + kCategoryRecordSize);
        if (CheckedGroup* c = find_group(*model, kCategoryGroup)) c->records.push_back(r);
        else model->push_back({kCategoryGroup, 0, {r}});
        return;
    }
    case 5: {  // delete a category and its words, as the program does
        vek_close(&handle);
        const collection::Status status = collection::delete_category(kDataFileName, {index, collection::kAnyId});
        if (!model) return;
        const CheckedGroup* c = find_group(*model, kCategoryGroup);
        const bool exists = c != nullptr && size_t(index) < c->records.size();
        const int32_t id =
            exists ? decode_category(c->records[index].data(), int32_t(c->records[index].size())).id : 0;
        if (id < 1) {
            if (status == collection::Status::Ok) fail("category %d with id %d was deleted", index, id);
            return;
        }
        if (status != collection::Status::Ok) fail("deleting category %d failed: %d", index, int(status));
        if (CheckedGroup* words = find_group(*model, id)) model->erase(model->begin() + (words - model->data()));
        model_erase(*model, kCategoryGroup, size_t(index));
        return;
    }
    }
    if (vek_close(&handle) != 0) fail("vek_close failed");
}

// "key:count" per group, for failure messages.
std::string describe(const Model& model) {
    std::string out;
    for (const CheckedGroup& g : model) {
        out += " " + std::to_string(g.key) + ":[";
        for (const Record& r : g.records) {
            char id[16];
            std::snprintf(id, sizeof id, "%zu/", r.size());
            out += id;
            for (size_t i = 0; i < r.size() && i < 4; ++i) {
                std::snprintf(id, sizeof id, "%02x", r[i]);
                out += id;
            }
            out += " ";
        }
        out += "]";
    }
    return out;
}

// Where two models first differ, for failure messages.
std::string first_difference(const Model& a, const Model& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i].key != b[i].key) return "group " + std::to_string(i) + " key";
        for (size_t j = 0; j < std::min(a[i].records.size(), b[i].records.size()); ++j)
            if (a[i].records[j] != b[i].records[j]) {
                const Record& x = a[i].records[j];
                const Record& y = b[i].records[j];
                size_t k = 0;
                while (k < x.size() && k < y.size() && x[k] == y[k]) ++k;
                return "group " + std::to_string(a[i].key) + " record " + std::to_string(j) + " byte " +
                       std::to_string(k);
            }
    }
    return "sizes";
}

bool same_records(const Model& a, const Model& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].records != b[i].records) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    enter_work_dir();
    const size_t n_ops = std::min<size_t>(data[0] % 8, (size - 1) / 4);
    const uint8_t* ops = data + 1;
    const size_t op_bytes = 4 * n_ops;
    const uint8_t* file = ops + op_bytes;
    const size_t file_size = size - 1 - op_bytes;
    write_data_file(file, file_size);

    // Which mode the file passes decides how much the harness may demand.
    CheckMode mode = CheckMode::strict;
    CheckResult check = check_file(mode);
    if (!check.ok()) check = check_file(mode = CheckMode::recovery);
    Model model = check.groups;
    Model* known = check.ok() ? &model : nullptr;

    read_everything(ops, op_bytes, known, int64_t(file_size));
    check_catalogue(known);

    for (size_t i = 0; i < n_ops; ++i) {
        const Op op{ops[4 * i], ops[4 * i + 1], ops[4 * i + 2], ops[4 * i + 3]};
        run_op(op, uint32_t(i + 1), known);
        if (!known) continue;
        const CheckResult after = check_file(mode);
        if (!after.ok()) fail("after operation %zu the file fails the checker:\n%s", i, after.report().c_str());
        if (!same_records(after.groups, model))
            fail("after operation %zu (kind %d) the file holds%s, expected%s; first difference: %s", i, op.kind % 6,
                 describe(after.groups).c_str(), describe(model).c_str(), first_difference(after.groups, model).c_str());
        model = after.groups;  // keeps the head offsets current
    }
    if (known) {
        const std::vector<uint8_t> bytes = testing_support::read_file_raw(kDataFileName);
        read_everything(ops, op_bytes, known, int64_t(bytes.size()));
        check_catalogue(known);
    }
    return 0;
}
