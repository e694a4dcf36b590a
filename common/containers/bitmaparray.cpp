#include "bitmaparray.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "allocgate.h"
#include "filehold.h"
#include "formattags.h"
#include "openfailure.h"
#include "streamio.h"

namespace {

constexpr std::uint32_t firstcapacity = 8;
// The storage holds pointers to the records, one slot each.
using slot = bitmap*;
constexpr std::size_t slotsize = sizeof(slot);  // NOLINT(bugprone-sizeof-expression): the pointer is meant
constexpr std::uint32_t countmask = 0xFFFFFF;   // head word 1: the count's 24 bits

// Growth rule, applied before each append: when count + 1 >= capacity the
// storage grows to 2 * (count + 1) slots.  False when it cannot grow; the
// storage is then untouched.
bool makeroom(bitmaparray& array)
{
    if (array.count + 1 < array.capacity)
        return true;
    std::uint64_t wanted = 2 * (static_cast<std::uint64_t>(array.count) + 1);
    if (wanted > UINT32_MAX || wanted > SIZE_MAX / slotsize)
        return false;
    std::size_t bytes = static_cast<std::size_t>(wanted) * slotsize;
    void* grown = allocgate::reallocate(allocgate::kind::storage, array.entries, bytes);
    if (!grown)
        return false;  // the old storage and its entries stay as they were
    array.entries = static_cast<bitmap**>(grown);
    array.capacity = static_cast<std::uint32_t>(wanted);
    return true;
}

}  // namespace

bitmaparray::bitmaparray()
{
    std::size_t bytes = firstcapacity * slotsize;
    if (allocgate::allows(allocgate::kind::storage, bytes))
        entries = static_cast<bitmap**>(std::malloc(bytes));
    if (!entries)
        throw std::bad_alloc();  // a constructor has no other way to say it
    capacity = firstcapacity;
}

bitmaparray::~bitmaparray()
{
    clear();
    std::free(entries);
}

void bitmaparray::clear()
{
    for (std::uint32_t i = 0; i < count; ++i) {
        entries[i]->reset();
        delete entries[i];
    }
    count = 0;
}

// Stream:
//
//   offset  size  content
//        0     4  "PBMA"
//        4     4  size (not used)
//        8     4  "head"
//       12     4  size (not used; the head is always the two words below)
//       16     4  head word 1: entry count n in the low 24 bits
//       20     4  head word 2 (not used)
//       24        n entries, each starting with an 8-byte probe: a "PBMP"
//                 probe starts a record, any other probe is the whole entry
bool bitmaparray::read(std::FILE* stream, pixelread pixels)
{
    clear();
    if (!stream)
        return false;

    std::uint8_t bytes[8];
    if (!streamio::readexact(stream, bytes, sizeof bytes) || streamio::le32(bytes) != tagPBMA)
        return false;
    if (!streamio::readexact(stream, bytes, sizeof bytes) || streamio::le32(bytes) != taghead)
        return false;
    if (!streamio::readexact(stream, bytes, sizeof bytes))
        return false;
    std::uint32_t n = streamio::le32(bytes) & countmask;

    for (std::uint32_t entry = 0; entry < n; ++entry) {
        if (!streamio::readexact(stream, bytes, sizeof bytes))
            return false;
        if (streamio::le32(bytes) != tagPBMP)
            continue;  // an entry that is not a record: its 8 bytes only
        if (!streamio::stepback(stream, sizeof bytes))
            return false;
        if (!makeroom(*this))
            return false;
        bitmap* record = nullptr;
        if (allocgate::allows(allocgate::kind::record, sizeof(bitmap)))
            record = new (std::nothrow) bitmap;
        if (!record) {
            allocgate::shortfall();
            return false;
        }
        entries[count++] = record;
        if (!record->read(stream, pixels))
            return false;  // the failing record stays as the last entry
    }
    return true;
}

bool bitmaparray::load(const char* path)
{
    clear();
    filehold file = inputheld(path);
    if (!file) {
        printopenfailure(path, "rb");
        return false;
    }
    return read(file.get());
}
