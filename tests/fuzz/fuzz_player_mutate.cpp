// Whole-movie fuzz harness with a mutator that knows the file's structure, so that mutations reach the
// tag decoders instead of the header checks: the input is split into its header and tags (a compressed
// body inflated first, the tags of sprites split too), one of them is changed (a tag's bytes mutated,
// a tag dropped, doubled, moved or given another code, the header's fields mutated), and the file is
// written again with every tag length consistent and a compressed body compressed again. Inputs that are
// no SWF file are mutated as plain bytes. The movie then runs as in fuzz_player.
#include <zlib.h>

#include <algorithm>
#include <random>

#include "fuzz_player_run.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

namespace {

struct SwfTag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
    std::vector<SwfTag> inner;  // DefineSprite: its tags (body then holds the id and frame count only)
};

struct SwfFile {
    uint8_t signature = 'F';
    uint8_t version = 10;
    std::vector<uint8_t> header;  // RECT, frame rate and frame count
    std::vector<SwfTag> tags;
};

bool inflate_all(const uint8_t *data, size_t size, std::vector<uint8_t> *out) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)size;
    uint8_t chunk[16384];
    int status = Z_OK;
    while (status == Z_OK && out->size() < ((size_t)8 << 20)) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

std::vector<uint8_t> deflate_all(const std::vector<uint8_t> &plain) {
    uLongf length = compressBound((uLong)plain.size());
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, plain.data(), (uLong)plain.size(), 6);
    out.resize(length);
    return out;
}

// Splits tags until an End tag or the end of the bytes; false when a tag's length runs past them.
bool split_tags(const uint8_t *p, size_t n, std::vector<SwfTag> *tags, int nesting) {
    size_t at = 0;
    while (at + 2 <= n) {
        uint16_t head = (uint16_t)(p[at] | p[at + 1] << 8);
        at += 2;
        uint32_t length = head & 63;
        if (length == 63) {
            if (at + 4 > n) return false;
            length = (uint32_t)p[at] | (uint32_t)p[at + 1] << 8 | (uint32_t)p[at + 2] << 16 | (uint32_t)p[at + 3] << 24;
            at += 4;
        }
        if (length > n - at) return false;
        SwfTag tag;
        tag.code = head >> 6;
        tag.body.assign(p + at, p + at + length);
        at += length;
        if (tag.code == 0) break;
        if (tag.code == 39 && nesting == 0 && tag.body.size() >= 4) {
            std::vector<SwfTag> inner;
            if (split_tags(tag.body.data() + 4, tag.body.size() - 4, &inner, 1)) {
                tag.inner = std::move(inner);
                tag.body.resize(4);
            }
        }
        tags->push_back(std::move(tag));
    }
    return true;
}

void write_tags(const std::vector<SwfTag> &tags, std::vector<uint8_t> *out) {
    for (const SwfTag &tag : tags) {
        std::vector<uint8_t> body = tag.body;
        if (!tag.inner.empty() || (tag.code == 39 && body.size() == 4)) write_tags(tag.inner, &body);
        uint32_t length = (uint32_t)body.size();
        uint16_t head = (uint16_t)(tag.code << 6);
        if (length < 63) {
            head |= (uint16_t)length;
            out->push_back((uint8_t)head);
            out->push_back((uint8_t)(head >> 8));
        } else {
            head |= 63;
            out->push_back((uint8_t)head);
            out->push_back((uint8_t)(head >> 8));
            for (int i = 0; i < 4; i++) out->push_back((uint8_t)(length >> (8 * i)));
        }
        out->insert(out->end(), body.begin(), body.end());
    }
    out->push_back(0);
    out->push_back(0);
}

bool parse(const uint8_t *data, size_t size, SwfFile *file) {
    if (size < 9 || (data[0] != 'F' && data[0] != 'C') || data[1] != 'W' || data[2] != 'S') return false;
    file->signature = data[0];
    file->version = data[3];
    std::vector<uint8_t> body;
    if (data[0] == 'C') {
        if (!inflate_all(data + 8, size - 8, &body)) return false;
    } else {
        body.assign(data + 8, data + size);
    }
    if (body.empty()) return false;
    size_t header = (5 + 4 * (size_t)(body[0] >> 3) + 7) / 8 + 4;
    if (header > body.size()) return false;
    file->header.assign(body.begin(), body.begin() + (long)header);
    return split_tags(body.data() + header, body.size() - header, &file->tags, 0);
}

std::vector<uint8_t> write(const SwfFile &file) {
    std::vector<uint8_t> body = file.header;
    write_tags(file.tags, &body);
    std::vector<uint8_t> out = {file.signature, 'W', 'S', file.version};
    uint32_t length = (uint32_t)(body.size() + 8);
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(length >> (8 * i)));
    std::vector<uint8_t> stored = file.signature == 'C' ? deflate_all(body) : body;
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

// Every tag of the file, sprites' tags included, with the list holding it.
void all_tags(std::vector<SwfTag> &tags, std::vector<std::pair<std::vector<SwfTag> *, size_t>> *out) {
    for (size_t i = 0; i < tags.size(); i++) {
        out->push_back({&tags, i});
        if (!tags[i].inner.empty()) all_tags(tags[i].inner, out);
    }
}

const uint16_t k_codes[] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 26, 28, 32, 33, 34,
                            35, 36, 37, 39, 43, 46, 48, 56, 59, 62, 66, 69, 70, 71, 72, 73, 75, 76, 77, 78,
                            82, 83, 84, 86, 87, 88, 89, 90, 91};

void mutate_bytes(std::vector<uint8_t> *bytes, size_t room) {
    size_t size = bytes->size();
    bytes->resize(size + room);
    size_t made = LLVMFuzzerMutate(bytes->data(), size, size + room);
    bytes->resize(made);
}

void mutate_file(SwfFile *file, std::minstd_rand &random) {
    std::vector<std::pair<std::vector<SwfTag> *, size_t>> tags;
    all_tags(file->tags, &tags);
    uint32_t choice = random() % 16;
    if (tags.empty() || choice == 0) {
        mutate_bytes(&file->header, 0);
        if (file->header.empty()) file->header.push_back(0);
        return;
    }
    auto pick = tags[random() % tags.size()];
    std::vector<SwfTag> &list = *pick.first;
    size_t index = pick.second;
    switch (choice) {
    case 1: list.erase(list.begin() + (long)index); break;
    case 2: list.insert(list.begin() + (long)(random() % (list.size() + 1)), list[index]); break;
    case 3: std::swap(list[index], list[random() % list.size()]); break;
    case 4: list[index].code = k_codes[random() % (sizeof k_codes / sizeof k_codes[0])]; break;
    case 5: {
        // A tag of another place (another sprite, the main timeline) copied here.
        auto other = tags[random() % tags.size()];
        list.insert(list.begin() + (long)index, (*other.first)[other.second]);
        break;
    }
    default: mutate_bytes(&list[index].body, 64 + list[index].body.size() / 8); break;
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned int seed) {
    std::minstd_rand random(seed | 1u);
    SwfFile file;
    if (!parse(data, size, &file)) return LLVMFuzzerMutate(data, size, max_size);
    int rounds = 1 + (int)(random() % 3);
    for (int i = 0; i < rounds; i++) mutate_file(&file, random);
    std::vector<uint8_t> out = write(file);
    if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_player::run_movie(data, size);
    return 0;
}
