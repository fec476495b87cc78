// Names, point codes and the numbering of unknowns.
#include "model/names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "model/network.h"
#include "model/options.h"
#include "support/messages.h"
#include "support/patterns.h"

namespace {

// The ids of an index store's names by their text, beside the store's tree
// or index file: every observation line names its target, and a look-up
// through the tree of a large network (twenty levels, a cache miss each) cost
// more than the rest of the line. The map holds every record of the store
// while its count is the store's; a store created anew starts it empty.
struct Namen {
    const db* index = nullptr;
    int count = -1;
    std::unordered_map<std::string, long> ids;
};
Namen gNamen[3];  // points, parameters, point codes

Namen* NamenVon(const db* index)
{
    for (Namen& n : gNamen)
        if (n.index == index)
            return &n;
    for (Namen& n : gNamen)
        if (n.index == nullptr) {
            n.index = index;
            return &n;
        }
    return nullptr;
}

// The map of the store, when it holds every name of the store.
Namen* Vollstaendig(const db* index)
{
    Namen* n = NamenVon(index);
    if (n == nullptr)
        return nullptr;
    if (index->count == 0 && n->count != 0) {
        n->ids.clear();
        n->count = 0;
    }
    return n->count == index->count ? n : nullptr;
}

// The id record of a name as the store holds it ("%10ld" of the id, zeros
// after it) into the store's buffer, where a read of the record leaves it.
void IdRecord(db* index, long id)
{
    char key[kKeyLen];
    RecKey(key, id);
    std::memset(index->buffer, 0, static_cast<std::size_t>(index->recsize));
    std::memcpy(index->buffer, key, std::strlen(key));
}

// The id stored under `name` in an index store (its record in the store's
// buffer), or false when the name is not there. A disk index finds the first
// key that begins with the searched text, so the stored name is compared in
// full afterwards. Found through the map the store's position stays where it
// was: nothing walks an index store.
bool LookupName(db* index, const char* name, long* id)
{
    if (Namen* n = Vollstaendig(index)) {
        const auto it = n->ids.find(name);
        if (it == n->ids.end())
            return false;
        IdRecord(index, it->second);
        *id = it->second;
        return true;
    }
    if (index->kind == static_cast<int>(kMemoryTable)) {
        void* found;
        if (!AVL_Find(index->tree, name, &found, AVL_EXACT))
            return false;
        index->cur = static_cast<item*>(found);
    } else {
        // The first stored key that begins with the name is the name itself
        // whenever the name is stored: a longer key sorts after it.
        if (xfind(index->index, name) == 0 || std::strcmp(index->index->current.key, name) != 0)
            return false;
    }
    ReadRec(index);
    *id = KeyAtol(static_cast<const char*>(index->buffer));
    return true;
}

void NewUnknown(int* x0nr, int* counter)
{
    *x0nr = anz_ubk++;
    ++*counter;
}
}  // namespace

int NameIDX(db* index, db* list, const char* name)
{
    const std::size_t size = static_cast<std::size_t>(list->recsize);
    if (std::strlen(name) + 1 > size)
        Error("Name '%s' zu lang (max. %d Zeichen)", name, static_cast<int>(size) - 1);
    long id;
    if (LookupName(index, name, &id))
        return static_cast<int>(id);
    id = index->count;
    char key[kKeyLen];
    RecKey(key, id);
    std::string nameRec(size, '\0');
    std::memcpy(nameRec.data(), name, std::strlen(name));
    Append(list, key, nameRec.data());
    std::string idRec(static_cast<std::size_t>(index->recsize), '\0');
    std::memcpy(idRec.data(), key, std::strlen(key));
    Append(index, name, idRec.data());
    Namen* n = NamenVon(index);
    if (n != nullptr && n->count == index->count - 1) {
        n->ids.emplace(name, id);
        n->count = index->count;
    }
    return static_cast<int>(id);
}

void ForgetNames()
{
    for (Namen& n : gNamen) {
        n.ids.clear();
        n.count = -1;
    }
}

int PointNameIDX(const char* name) { return NameIDX(&BezListeX, &BezListe, name); }
int ParamNameIDX(const char* name) { return NameIDX(&BezListePX, &BezListeP, name); }

namespace {
int FindName(db* index, const char* name)
{
    long id;
    if (std::strlen(name) > kNameLen || !LookupName(index, name, &id))
        return -1;
    return static_cast<int>(id);
}
}  // namespace

int FindParamName(const char* name) { return FindName(&BezListePX, name); }
int FindPointName(const char* name) { return FindName(&BezListeX, name); }

int AddPCode(const char* text, int fieldsRead, int fieldsExpected)
{
    if (fieldsRead != fieldsExpected)
        return -1;
    std::string work(text);
    std::string code(work.size() + 1, '\0');
    if (!TestString(work.c_str(), code.data(), code.size()))
        return -1;
    code.resize(std::strlen(code.c_str()));
    if (code.size() > kCodeLen)
        code.resize(kCodeLen);
    return NameIDX(&ListePCX, &ListePC, code.c_str());
}

bool SetX0Nr(int* x0nr, int n, const char* code, int* counter, bool point, bool datumSection)
{
    for (int i = 0; i < n; ++i)
        x0nr[i] = -1;
    // A negative code is a mask written as a whole integer within the range
    // of a long: "-3x" or a lone "-" would make some other set of values
    // unknowns, and one beyond the range would make none.
    long mask = 0;
    if (code[0] == '-') {
        int digits;
        const NumberField kind = ReadCountField(code + 1, &digits);
        errno = 0;
        mask = std::strtol(code, nullptr, 10);
        if ((kind != NumberField::kNumber && kind != NumberField::kOutOfRange) || errno == ERANGE)
            NotANumber(code);
    }
    bool fixed = true;
    if (isFrei && point && datumSection) {
        for (int i = 0; i < n; ++i)
            NewUnknown(&x0nr[i], counter);
        fixed = std::atoi(code) == 0;
    } else if (code[0] == '-') {
        // The mask is negated as an unsigned value: the lowest code, or one
        // beyond the range of a long, would overflow a signed negation.
        const unsigned long m = 0UL - static_cast<unsigned long>(mask);
        for (int i = 0; i < n; ++i)
            if ((m >> i) & 1)
                NewUnknown(&x0nr[i], counter);
        fixed = false;
    } else {
        const std::size_t len = std::strlen(code);
        for (int i = 0; i < n && static_cast<std::size_t>(i) < len; ++i)
            if (code[i] == '1') {
                NewUnknown(&x0nr[i], counter);
                fixed = false;
            }
    }
    if (isFrei && isTeilspur && datumSection)
        return fixed;
    return datumSection;
}
