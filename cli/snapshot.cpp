#include "cli/snapshot.h"

namespace cli {

collection::Status read_snapshot(const std::string& path, bool words, Snapshot* out,
                         const std::function<int32_t(const Snapshot&)>& only) {
    out->categories.clear();
    out->file = {};
    collection::Reader reader;
    if (const collection::Status opened = reader.open(path.c_str()); opened != collection::Status::Ok) return opened;
    out->file = reader.file();
    // Every group is walked from its head: one walk of the head chain finds
    // them all.
    reader.note_groups(false);
    const collection::Status listed = reader.each_category([&](const collection::ListedCategory& c) {
        out->categories.push_back({c, {}});
        return true;
    });
    if (listed != collection::Status::Ok || !words) return listed;
    const int32_t chosen = only ? only(*out) : -1;
    for (CategoryWithWords& c : out->categories) {
        if (only && c.position != chosen) continue;
        // A stored id below 1 names no group of words.
        if (c.record.id < 1) continue;
        const collection::Status read = reader.each_word(c.record.id, [&](const WordEntry& w) {
            c.words.push_back(w);
            return true;
        });
        if (read != collection::Status::Ok) return read;
    }
    return collection::Status::Ok;
}

collection::Status CollectionStream::open(const std::string& path) {
    categories_.clear();
    if (const collection::Status opened = reader_.open(path.c_str()); opened != collection::Status::Ok) return opened;
    // The walks below go through every group: the heads are found in one
    // walk of the head chain, and the links of every word in one pass over
    // the file, instead of one read per word.
    reader_.note_groups(true);
    const collection::Status listed = reader_.each_category([&](const collection::ListedCategory& c) {
        categories_.push_back(c);
        return true;
    });
    if (listed != collection::Status::Ok) return listed;
    for (const collection::ListedCategory& c : categories_) {
        if (c.record.id < 1) continue;
        const collection::Status walked = reader_.each_word_node(c.record.id, [](int32_t) { return true; });
        if (walked != collection::Status::Ok) return walked;
    }
    // The words are read record by record from here on: the heads stay
    // noted, the links are let go.
    reader_.forget_links();
    return collection::Status::Ok;
}

collection::Status CollectionStream::each_word(const collection::ListedCategory& category,
                                               const std::function<void(const WordEntry&)>& visit) {
    // A stored id below 1 names no group of words.
    if (category.record.id < 1) return collection::Status::Ok;
    return reader_.each_word(category.record.id, [&](const WordEntry& w) {
        visit(w);
        return true;
    });
}

}  // namespace cli
