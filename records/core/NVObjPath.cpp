/*
 * Handles two kinds of path to a record. FindObj reads the search form: it cuts one step of type,
 * field and value off the front, tests it on the record and passes what remains to SearchChildren,
 * which calls FindObj again for each child, so the two walk the tree depth first. RecordPathText
 * writes the other form, the one shown to people, and FindRecordPath reads it back. That works
 * because both number siblings the same way: by type, in child order, looking only at earlier
 * ones.
 */
#include "records/core/NVObjPath.h"

#include <cctype>

#include <vector>

#include "records/codec/PropUtl.h"
#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"

namespace nv {


static bool SearchChildren(TNVObj* r, const std::string& path, int32_t tag, TNVObj*& found) {
  for (TNVObj* c : r->Children())
    if (FindObj(*c, path, tag, found)) return true;
  return false;
}

std::string FieldText(TNVObj& r, const std::string& field) {
  if (field == "Name") return r.GetName();
  return r.FieldByName(field).DisplayText();
}

bool FindObj(TNVObj& r, const std::string& path, int32_t tag, TNVObj*& found) {
  found = nullptr;
  // Nothing to look for ("", or what is left of "/" and ".."): a path error.
  if (path.empty()) r.RaiseError(nvePathSyntax, "Empty path");
  if (path[0] == '/') return FindObj(*r.GetTopOwner(), path.substr(1), tag, found);
  if (path.size() >= 2 && path.compare(0, 2, "..") == 0) {
    if (!r.Parent()) r.RaiseError(nveNoFactory, path);
    return FindObj(*r.Parent(), path.substr(2), tag, found);
  }
  // T ends at a colon, F at an equals sign and V at a dot or closing quote. NVA:SampleName="Std
  // 1".NVP gives T = NVA, F = SampleName, V = Std 1 and leaves NVP in rest for the records below.
  std::string rest = path, T, F, V;
  bool quoted = false;
  size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (!quoted) {
      if (c == '"') {
        if (i != 0) r.RaiseError(nvePathSyntax, rest);
        rest.erase(0, 1);
        quoted = true;
        continue;
      }
      if (c == ':' || c == '=' || c == '.') {
        std::string token = rest.substr(0, i);
        rest.erase(0, i + 1);
        i = 0;
        if (c == ':') T = token;
        if (c == '=') F = token;
        if (c == '.') {
          V = token;
          break;
        }
        continue;
      }
      ++i;
    } else {
      if (c == '"') {
        quoted = false;
        V = rest.substr(0, i);
        rest.erase(0, i + 1);
        if (!rest.empty()) {
          if (rest[0] != '.') r.RaiseError(nvePathQuote, rest);
          rest.erase(0, 1);
        }
        break;
      }
      ++i;
    }
  }
  // A quote that is never closed.
  if (quoted) r.RaiseError(nvePathQuote, "\"" + rest);
  std::string R = rest;
  auto moveRestToValue = [&] {
    V = R;
    R.clear();
  };
  auto matched = [&]() -> bool {
    if (R.empty()) {
      found = &r;
      return true;
    }
    return SearchChildren(&r, R, tag, found);
  };
  if (!T.empty()) {
    // A record of another type passes the whole path on to its children. One of type T whose text
    // differs returns false below, and the search goes on with its next sibling.
    if (T != RecIDToStr(r.GetRecID())) return SearchChildren(&r, path, tag, found);
    // NVA: leaves nothing to compare and takes the first record of the type, while NVA:Std1 has
    // its unquoted tail moved from R to V and compared with the name field.
    if (F.empty() && V.empty()) moveRestToValue();
    if (F.empty() && V.empty()) {
      found = &r;
      return true;
    }
    if (F.empty()) F = r.Desc()->NamePropName();
    if (V.empty()) moveRestToValue();
    // The field is read even when no value is asked for, so an unknown
    // field name is reported either way.
    const std::string text = FieldText(r, F);
    if (V.empty() || text == V) return matched();
    return false;
  }
  if (!F.empty()) {
    if (FieldText(r, F) == V) return matched();
    return false;
  }
  if (V.empty()) moveRestToValue();
  if (V.empty()) return SearchChildren(&r, path, tag, found);
  if (FieldText(r, r.Desc()->NamePropName()) == V) return matched();
  return SearchChildren(&r, path, tag, found);
}

std::string RecordName(TNVObj& r) {
  if (!r.Desc()) return std::string();
  std::string text;
  try {
    int i = IndexOfProp(r, r.Desc()->NamePropName());
    if (i >= 0 && !r.IsSecretProp(i)) GetPropText(r, i, text);
  } catch (const Exception&) {
    text.clear();
  }
  return text;
}

std::string RecordPathStep(TRecID id, const std::string& name, int number, bool repeated) {
  std::string step = RecIDToStr(id);
  if (!name.empty()) step.append(" \"").append(name).append(1, '"');
  if ((name.empty() || repeated) && number > 1) step.append(" #").append(std::to_string(number));
  return step;
}

TSiblingSteps::TType& TSiblingSteps::Type(TRecID id) {
  for (TType& t : FTypes)
    if (t.ID == id) return t;
  // The reference returned holds until another type is added, as push_back may move the entries.
  FTypes.push_back(TType{id, 0, false, {}});
  return FTypes.back();
}

bool TSiblingSteps::Repeats(TRecID id, const std::string& name) {
  if (name.empty()) return false;
  const TType& t = Type(id);
  return !t.Names.empty() && t.Names.count(name) > 0;
}

void TSiblingSteps::Named(TRecID id, const std::string& name) {
  if (!name.empty()) Type(id).Names.insert(name);
}

std::string TSiblingSteps::Step(TRecID id, const std::string& name) {
  int n = Next(id);
  // Asked before Named adds the name, or each named child would count as a repeat of itself.
  bool repeated = Repeats(id, name);
  Named(id, name);
  return RecordPathStep(id, name, n, repeated);
}

std::string RecordPathText(TNVObj& r) {
  std::vector<TNVObj*> chain;
  // The file object is left out of the path, so its own path is empty.
  for (TNVObj* p = &r; p && p->GetRecID() != NVFID; p = p->Parent()) chain.push_back(p);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TNVObj* rec = *it;
    const std::string name = RecordName(*rec);
    int n = 0;
    bool repeated = false;
    if (rec->Parent())
      for (TNVObj* c : rec->Parent()->Children()) {
        // Stopping here counts only earlier siblings, as TSiblingSteps does; FindSteps depends on
        // the two giving the same step.
        if (c == rec) {
          ++n;
          break;
        }
        if (c->GetRecID() != rec->GetRecID()) continue;
        ++n;
        if (!name.empty() && !repeated && RecordName(*c) == name) repeated = true;
      }
    if (!path.empty()) path += " > ";
    path += RecordPathStep(rec->GetRecID(), name, n, repeated);
  }
  return path;
}

namespace {

// The record below parent that rest names, trying each child whose step
// rest starts with (a name may hold " > " itself).
TNVObj* FindSteps(TNVObj& parent, std::string_view rest) {
  TSiblingSteps steps;
  for (TNVObj* c : parent.Children()) {
    // Step runs for each child, also those that do not match, because it does the counting.
    const std::string step = steps.Step(c->GetRecID(), RecordName(*c));
    if (!rest.starts_with(step)) continue;
    const std::string_view after = rest.substr(step.size());
    if (after.empty()) return c;
    // The step NVPR also begins the text NVPR #3, and NVPR #3 begins NVPR #31; what follows has to
    // be a separator for the step to count as whole.
    if (!after.starts_with(" > ")) continue;
    // A dead end is not final: a later child whose step also fits is tried next.
    if (TNVObj* found = FindSteps(*c, after.substr(3))) return found;
  }
  return nullptr;
}

}  // namespace

namespace {

bool IsRecordPathFrom(std::string_view p);

// The rest of a step after its type and name: " #N" or not, then the end
// or " > " and the next step.
bool IsStepEnd(std::string_view p) {
  if (p.starts_with(" #")) {
    size_t n = 2;
    while (n < p.size() && p[n] >= '0' && p[n] <= '9') ++n;
    if (n == 2) return false;
    p.remove_prefix(n);
  }
  return p.empty() || (p.starts_with(" > ") && IsRecordPathFrom(p.substr(3)));
}

bool IsRecordPathFrom(std::string_view p) {
  size_t n = 0;
  while (n < p.size() && n < 4 && std::isalnum(static_cast<unsigned char>(p[n]))) ++n;
  if (n == 0) return false;
  p.remove_prefix(n);
  // In NVA "A" > B" the quote right after A leaves > B", which does not go on as a path, so the
  // search moves to the last quote and the name is A" > B.
  if (!p.starts_with(" \"")) return IsStepEnd(p);
  // The name ends at a quote after which the path goes on as a path does.
  for (size_t q = p.find('"', 2); q != std::string_view::npos; q = p.find('"', q + 1))
    if (IsStepEnd(p.substr(q + 1))) return true;
  return false;
}

}  // namespace

bool IsRecordPath(std::string_view path) { return IsRecordPathFrom(path); }

TNVObj* FindRecordPath(TNVObj& r, std::string_view path) {
  if (path.empty()) return nullptr;
  return FindSteps(*r.GetTopOwner(), path);
}

}  // namespace nv
