#include "records/io/NVConvert.h"

#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "records/core/NVObjPath.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVFormCodecs.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"
#include "support/SafeFile.h"

namespace nv {

namespace {

// Thrown where record by record cannot give the tree's bytes; the
// conversion then goes through the tree. No program reports it.
struct TCannotFollow {};

// The reader's error: the tree meets the same at the same place (the
// reader numbers the records as the tree does, or gives way to it).
struct TReadFailed {
  std::exception_ptr Error;
};

// Writes each record as it is handed on and destroys it when it ends (but
// for named ones). What the tree would do to a record after it was written
// is checked here: the order its parent sorts it into. The tree reads the
// whole input before it writes: an error of writing (a record the save
// refuses, a full disk) stops the writing, and is the conversion's error
// once the input has been read to its end without one (ThrowWriteError).
template <class W>
class TWritingSink : public TNVRecordSink {
 public:
  TWritingSink(TNVObj& root, W& writer) : FWriter(writer), FClasses(root, true) {
    FOpen.push_back(TLevel{&root, true, true, 0, {}});
  }

  void RecordStarted(TNVObj& r) override {
    const TLevel& parent = FOpen.back();
    // What the tree's save writes: stored records under a parent whose data
    // part holds records.
    bool written = parent.ChildrenWritten && SaveWrites(r);
    FOpen.push_back(TLevel{&r, written, written && r.GetDataKind() == TDataKind::Children, 0, {}});
    if (!written) return;
    r.CalcStoredLen(false);
    Write([&] { FWriter.BeginRecord(r); });
  }

  void RawData(TNVObj&, const uint8_t* p, size_t n) override {
    TLevel& level = FOpen.back();
    level.RawBytes += static_cast<int64_t>(n);
    // Past 2 GiB the tree's save refuses the record.
    if (level.RawBytes > INT32_MAX) throw TCannotFollow{};
    if (level.Written) Write([&] { FWriter.RawData(p, n); });
  }

  void RecordEnded(TNVObj& r) override {
    TLevel level = FOpen.back();
    FOpen.pop_back();
    if (level.Written) Write([&] { FWriter.EndRecord(r); });
    CheckOrder(FOpen.back(), r);
    // A named record stays while its parent is open: a later sibling of the
    // same name is refused, as in the tree.
    if (!r.GetName().empty()) return;
    r.Destroy();
  }

  [[noreturn]] void CannotFollow(const char*) override { throw TCannotFollow{}; }

  // An image where the parent's rules allow one (TNVKeyOrder::ImageClass).
  const TNVImageClass* ImageClassFor(TRecID id) override {
    if constexpr (!W::kTakesImages) {
      return nullptr;
    } else {
      const TLevel& parent = FOpen.back();
      return parent.Order.ImageClass(*parent.Obj, FClasses.Find(id));
    }
  }

  // An image stands under an open record, whose rules (RecordStarted) it
  // follows; it has no sort key.
  void ImageStarted(const TNVRecordImage& im) override {
    const TLevel& parent = FOpen.back();
    bool written = parent.ChildrenWritten && SaveWrites(im.Flags());
    FOpen.push_back(TLevel{nullptr, written, false, 0, {}});
    if constexpr (W::kTakesImages)
      if (written) Write([&] { FWriter.BeginImage(im); });
  }

  void ImageEnded(const TNVRecordImage&) override {
    bool written = FOpen.back().Written;
    FOpen.pop_back();
    if constexpr (W::kTakesImages)
      if (written) Write([&] { FWriter.EndRecord(); });
  }

 private:
  struct TLevel {
    TNVObj* Obj;
    bool Written;
    bool ChildrenWritten;
    int64_t RawBytes = 0;
    TNVKeyOrder Order;
  };

  template <class F>
  void Write(F f) {
    if (FWriteError) return;
    try {
      f();
    } catch (const Exception&) {
      FWriteError = std::current_exception();
    }
  }

  // A parent that sorts its children places one before an earlier sibling
  // whose key is greater; the children are written already.
  static void CheckOrder(TLevel& parent, TNVObj& child) {
    if (!parent.Order.Keeps(*parent.Obj, child)) throw TCannotFollow{};
  }

  W& FWriter;
  TNVImageClasses FClasses;
  std::vector<TLevel> FOpen;
  std::exception_ptr FWriteError;  // the first, after which nothing is written

 public:
  void ThrowWriteError() const {
    if (FWriteError) std::rethrow_exception(FWriteError);
  }
};

// The ASC writer, each record checked before it is written: its values
// written alone and read back (TAscCarryCheck); the output takes the lines
// the check wrote. The records' paths are told as they go, for records
// whose earlier siblings are gone.
class TCheckedAscWriter {
 public:
  static constexpr bool kTakesImages = true;
  TCheckedAscWriter(TNVAscWriter& writer, TAscCarryCheck& check) : FWriter(writer), FCheck(check) {
    FOpen.emplace_back();
  }

  void BeginRecord(TNVObj& r) {
    Open(r.GetRecID(), RecordName(r), true);
    PrepareRecordForSave(r);
    FCheck.Record(r, Depth(), FPath);
    FWriter.BeginLines(FCheck.Lines());
  }
  void BeginImage(const TNVRecordImage& im) {
    std::string name;
    const bool known = im.GetName(name);
    Open(im.RecID(), name, known);
    FCheck.Image(im, Depth(), FPath);
    FWriter.BeginLines(FCheck.Lines());
  }
  void RawData(const uint8_t* p, size_t n) { FWriter.RawData(p, n); }
  void EndRecord(TNVObj&) { EndRecord(); }
  void EndRecord() {
    FWriter.EndRecord();
    FOpen.pop_back();
  }
  void Finish() { FWriter.Finish(); }

 private:
  struct TLevel {
    TRecID ID = 0;
    std::string Name;
    int Number = 0;
    bool Repeated = false;
    TSiblingSteps Below;
  };

  void Open(TRecID id, const std::string& name, bool known) {
    TSiblingSteps& steps = FOpen.back().Below;
    TLevel level;
    level.ID = id;
    level.Number = steps.Next(id);
    level.Repeated = known && steps.Repeats(id, name);
    if (known)
      steps.Named(id, name);
    else
      steps.NameUnknown(id);
    level.Name = name;
    FOpen.push_back(std::move(level));
  }
  int Depth() const { return static_cast<int>(FOpen.size()) - 1; }

  TNVAscWriter& FWriter;
  TAscCarryCheck& FCheck;
  std::vector<TLevel> FOpen;  // the file's level first
  const std::function<std::string()> FPath = [this] {
    std::string path;
    for (size_t d = 1; d < FOpen.size(); ++d) {
      if (!path.empty()) path += " > ";
      path += RecordPathStep(FOpen[d].ID, FOpen[d].Name, FOpen[d].Number, FOpen[d].Repeated);
    }
    return path;
  };
};

template <class W>
void ReadInto(TNVObj& root, TStream& in, TNVForm inForm, W& writer) {
  // The JSON form has no reader here: its documents go through the tree.
  if (inForm == TNVForm::Json) throw TCannotFollow{};
  TWritingSink<W> sink(root, writer);
  try {
    ReadBlocks(root, in, inForm, &sink);
  } catch (const Exception&) {
    throw TReadFailed{std::current_exception()};
  }
  sink.ThrowWriteError();
  writer.Finish();
}

// Record by record; throws TCannotFollow, TReadFailed or the error met
// (a write error) where that cannot give the tree's result.
void ConvertRecords(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TNVForm outForm,
                    TAscCarryCheck* check = nullptr) {
  if (root.GetRecID() != NVFID || outForm == TNVForm::Json) throw TCannotFollow{};
  root.ClearChildren();
  {
    TUpdateBracket bracket(&root);
    if (check && outForm == TNVForm::Asc) {
      TNVAscWriter writer(out, false);
      TCheckedAscWriter checked(writer, *check);
      ReadInto(root, in, inForm, checked);
    } else {
      WithWriter(out, outForm, false, [&](auto& writer) { ReadInto(root, in, inForm, writer); });
    }
  }
  root.SetModified(false);
}

}  // namespace

bool ConvertRecordByRecord(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TNVForm outForm) {
  try {
    ConvertRecords(root, in, inForm, out, outForm);
  } catch (const TCannotFollow&) {
    return false;
  } catch (const TReadFailed& f) {
    std::rethrow_exception(f.Error);
  }
  return true;
}

void Convert(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TNVForm outForm, TAscCarryCheck* check) {
  const int64_t in0 = in.GetPosition(), out0 = out.GetPosition();
  try {
    ConvertRecords(root, in, inForm, out, outForm, check);
    return;
  } catch (const TReadFailed& f) {
    std::rethrow_exception(f.Error);  // the tree's error and place
  } catch (const TCannotFollow&) {
    // The way back to the tree: an order of records that the file does not
    // give as it goes (TWritingSink). A write error is no reason to read
    // the file again: it is the error.
  }
  in.SetPosition(in0);
  out.SetPosition(out0);
  if (check) check->StartAgain();
  LoadTree(root, in, inForm);
  SaveTree(root, out, outForm);
  if (check && outForm == TNVForm::Asc) check->Tree(root);
}

namespace {

template <class W>
void ReadWith(TNVObj& root, const std::function<void(TNVRecordSink&)>& read, W& writer) {
  TWritingSink<W> sink(root, writer);
  read(sink);
  sink.ThrowWriteError();
  writer.Finish();
}

}  // namespace

bool ConvertRecordByRecord(TNVObj& root, const std::function<void(TNVRecordSink&)>& read, TStream& out,
                           TNVForm outForm, TAscCarryCheck* check) {
  if (root.GetRecID() != NVFID || outForm == TNVForm::Json) return false;
  try {
    root.ClearChildren();
    {
      TUpdateBracket bracket(&root);
      if (check && outForm == TNVForm::Asc) {
        TNVAscWriter writer(out, false);
        TCheckedAscWriter checked(writer, *check);
        ReadWith(root, read, checked);
      } else {
        WithWriter(out, outForm, false, [&](auto& writer) { ReadWith(root, read, writer); });
      }
    }
    root.SetModified(false);
  } catch (const TCannotFollow&) {
    return false;
  }
  return true;
}

namespace {

// A writer of another layer behind the calls the sink makes.
struct TOtherWriter {
  static constexpr bool kTakesImages = true;
  TNVRecordWriter& W;
  void BeginRecord(TNVObj& r) { W.BeginRecord(r); }
  void BeginImage(const TNVRecordImage& im) { W.BeginImage(im); }
  void RawData(const uint8_t* p, size_t n) { W.RawData(p, n); }
  void EndRecord(TNVObj&) { W.EndRecord(); }
  void EndRecord() { W.EndRecord(); }
  void Finish() { W.Finish(); }
};

}  // namespace

bool ConvertRecordByRecord(TNVObj& root, TStream& in, TNVForm inForm, TNVRecordWriter& writer) {
  if (root.GetRecID() != NVFID) return false;
  try {
    root.ClearChildren();
    {
      TUpdateBracket bracket(&root);
      TOtherWriter w{writer};
      ReadInto(root, in, inForm, w);
    }
    root.SetModified(false);
  } catch (const TCannotFollow&) {
    return false;
  } catch (const TReadFailed& f) {
    std::rethrow_exception(f.Error);
  }
  return true;
}

bool ConvertFile(TNVObj& root, const std::string& source, const std::string& dest) {
  if (!source.empty() && !dest.empty() && root.GetRecID() == NVFID) {
    std::optional<TFileStream> in;
    std::optional<TSafeFile> out;
    try {
      in.emplace(source, fmOpenRead);
      out.emplace(dest, TSafeFileOptions{.Replace = true, .Naming = TTempNaming::Numbered});
    } catch (const Exception&) {
      // Nothing read or written yet: the tree's load and save meet the
      // same and report it as they do.
      in.reset();
      out.reset();
    }
    if (out) {
      try {
        root.SetFileName(source);
        ConvertRecords(root, *in, FormOfFileName(source), out->Stream(), FormOfFileName(dest));
        out->Close();
        root.SetFileName(dest);
        return out->CommitOrKeep();
      } catch (const TReadFailed& f) {
        // The tree's error and place, in the source (the output is removed).
        try {
          std::rethrow_exception(f.Error);
        } catch (Exception& e) {
          if (e.Place().File.empty()) e.Place().File = source;
          throw;
        }
      } catch (const TCannotFollow&) {
        // Through the tree from the start (see Convert); the temporary file
        // goes first.
        out.reset();
        in.reset();
      } catch (Exception& e) {
        // A write error, in the output, as a save names it.
        if (e.Place().File.empty()) e.Place().File = dest;
        throw;
      }
    }
  }
  LoadFromFile(root, source);
  return SaveToFile(root, dest);
}

}  // namespace nv
