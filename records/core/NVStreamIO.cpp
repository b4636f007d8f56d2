// Loading and saving record trees: file load/save and the binary record
// block format; the text branches live in NVAscIO.cpp.
#include <algorithm>
#include <cstring>
#include <memory>

#include "records/core/NVAscIO.h"
#include "records/core/NVObju.h"
#include "support/FileUtl.h"

namespace nv {

static bool IsAscName(const std::string& name) { return UpperExtension(name) == ".ASC"; }

void TNVObj::LoadFromFile(const std::string& name) {
  if (!name.empty()) SetFileName(name);
  if (FFileName.empty()) RaiseError(4001, "LoadFromFile");
  TNVStreamCtx ctx;
  ctx.Mode = IsAscName(FFileName) ? 1 : 0;
  ClearChildren();
  {
    TUpdateBracket bracket(this);
    TFileStream file(FFileName, fmOpenRead);
    TNVObj* child = nullptr;
    while (LoadObjFromStream(file, ctx, child)) {
    }
  }
  SetModified(false);
}

bool TNVObj::LoadObjFromStream(TStream& stream, TNVStreamCtx& ctx, TNVObj*& child) {
  child = nullptr;
  if (stream.GetPosition() == stream.GetSize()) return false;
  TUpdateBracket bracket(this);
  // Nesting is refused before anything of the child is read.
  int childLevel = Depth() + 1;
  if (ctx.IsText()) {
    child = TNVAscIO::ReadHead(*this, stream, ctx, childLevel);
  } else {
    uint8_t head[8];
    int64_t got = stream.Read(head, 8);
    uint32_t id = 0;
    int32_t recSize = 0;
    if (got == 8) {
      std::memcpy(&id, head, 4);
      std::memcpy(&recSize, head + 4, 4);
    }
    if (got < 8 || id == 0) return false;
    if (childLevel > kMaxNesting) RaiseError(4031, "Nesting deeper than 64 levels");
    child = CreateChild(id);
    // The buffer grows to the stored size, but never past what the class uses.
    child->ReallocRec(recSize < 0 ? recSize : std::min(recSize, child->DefRecSize()));
    child->WriteI32(hoRecID, static_cast<int32_t>(id));
    child->WriteI32(hoRecSize, recSize);
  }
  {
    TUpdateBracket childBracket(child);
    child->LoadRecFromStream(stream, ctx);
  }
  if (!ctx.IsText() && child->DefRecSize() != child->GetRecSize()) child->SetRecSize(child->DefRecSize());
  PlaceChildByKey(child);
  return true;
}

void TNVObj::LoadRecFromStream(TStream& stream, TNVStreamCtx& ctx) {
  if (GetRecID() == NVFID) RaiseError(4008, "NVF can not LoadRecFromStream");
  TUpdateBracket bracket(this);
  if (ctx.IsText()) {
    TNVAscIO::ReadBody(*this, stream, ctx);
    return;
  }
  CheckRecSize(kHeaderSize);
  stream.ReadBuffer(FData.get() + hoFlags, kHeaderSize - hoFlags);
  int32_t storedLen = ReadI32(hoStoredLen);
  // Any StoredLen below the header reads every field (no overflow near INT32_MIN).
  int32_t budget = storedLen < kHeaderSize ? -1 : storedLen - kHeaderSize;
  int32_t read = ClassReadPropsFromStream(*this, FirstFieldIndex, budget, stream);
  WriteI32(hoStoredLen, kHeaderSize + read);
  int32_t dataLen = ReadI32(hoDataLen);
  switch (GetDataKind()) {
    case 1:
      if (dataLen > 0) {
        if (dataLen > stream.Remaining()) throw EReadError(SReadError);
        TStream& ds = GetDataStream();
        ds.SetPosition(0);
        ds.CopyFrom(stream, dataLen);
        ds.SetPosition(0);
      }
      break;
    case 2: {
      int64_t end = stream.GetPosition() + static_cast<int64_t>(dataLen);
      while (stream.GetPosition() < end) {
        TNVObj* child = nullptr;
        if (!LoadObjFromStream(stream, ctx, child)) RaiseError(4009, "LoadRecFromStream");
      }
      break;
    }
    default: break;
  }
}

// Creates the temporary output file beside the destination: the name with
// ".TMP", or when a file of that name exists, ".TMP1", ".TMP2", ... An existing
// file is never opened, emptied or deleted.
static std::unique_ptr<TStream> CreateTempFile(const std::string& dest, std::string& tmpName) {
  for (int n = 0;; ++n) {
    tmpName = ChangeFileExtension(dest, n == 0 ? std::string(".TMP") : ".TMP" + IntToText(n));
    try {
      return CreateNewFileStream(tmpName);
    } catch (const EFCreateError&) {
      if (!PathExists(tmpName) || n >= 999) throw;
    }
  }
}

bool TNVObj::SaveToFile(const std::string& name) {
  if (!name.empty()) SetFileName(name);
  if (FFileName.empty()) RaiseError(4001, "SaveToFile");
  TNVStreamCtx ctx;
  ctx.Mode = IsAscName(FFileName) ? 1 : 0;
  CalcStoredLen(true);
  std::string tmpName;
  std::unique_ptr<TStream> out = CreateTempFile(FFileName, tmpName);
  try {
    SaveRecToStream(*out, ctx);
    if (auto* fs = dynamic_cast<TFileStream*>(out.get())) fs->Close();
    out.reset();
  } catch (...) {
    out.reset();
    DeleteFile(tmpName);
    throw;
  }
  if (!ctx.IsText()) SetModified(false);
  // One atomic rename replaces the destination; on failure the converted
  // data stays in the temporary file and the warning names both files.
  return RenameFileReport(tmpName, FFileName);
}

void TNVObj::SaveRecToStream(TStream& stream, TNVStreamCtx& ctx) {
  bool onlyMarked = (ctx.Mode & 2) != 0;
  if (GetRecID() == NVFID) {
    for (TNVObj* c : FChildren)
      if (!onlyMarked || c->HasFlag(ofMarked)) c->SaveRecToStream(stream, ctx);
    stream.SetSize(stream.GetPosition());
    return;
  }
  if (HasFlag(ofNotStored)) return;
  if (FData) {
    if (DefRecSize() > GetRecSize()) SetRecSize(DefRecSize());
    int kind = GetDataKind();
    if (kind == 1 || kind == 2) {
      int64_t len = CalcDataLen();
      if (len > INT32_MAX) RaiseError(4006, "SetDataLen " + std::to_string(len));
      SetDataLen(static_cast<int32_t>(len));
    }
    if (ctx.IsText()) {
      TNVAscIO::WriteHead(*this, stream, ctx);
    } else {
      stream.WriteBuffer(FData.get(), kHeaderSize);
      ClassWritePropsToStream(*this, FirstFieldIndex, stream);
    }
  }
  switch (GetDataKind()) {
    case 1: {
      TStream& ds = GetDataStream();
      if (ds.GetSize() > 0) {
        if (ctx.IsText()) {
          TNVAscIO::WriteData(*this, stream, ctx);
        } else {
          ds.SetPosition(0);
          stream.CopyFrom(ds, ds.GetSize());
        }
      }
      break;
    }
    case 2:
      for (TNVObj* c : FChildren)
        if (!onlyMarked || c->HasFlag(ofMarked)) c->SaveRecToStream(stream, ctx);
      break;
    default: break;
  }
  if (ctx.IsText() && FData) TNVAscIO::WriteTail(*this, stream, ctx);
}

}  // namespace nv
