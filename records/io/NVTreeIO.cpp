#include "records/io/NVTreeIO.h"

#include <memory>

#include "records/io/NVAscReader.h"
#include "records/io/NVAscWriter.h"
#include "records/io/NVBinaryReader.h"
#include "records/io/NVBinaryWriter.h"
#include "platform/TempFiles.h"
#include "support/FileUtl.h"

namespace nv {

TNVForm FormOfFileName(const std::string& name) {
  return UpperExtension(name) == ".ASC" ? TNVForm::Asc : TNVForm::Binary;
}

void LoadTree(TNVObj& root, TStream& in, TNVForm form) {
  root.ClearChildren();
  {
    TUpdateBracket bracket(&root);
    if (form == TNVForm::Asc)
      TNVAscReader(in).ReadBlocks(root);
    else
      TNVBinaryReader(in).ReadBlocks(root);
  }
  root.SetModified(false);
}

void SaveTree(TNVObj& root, TStream& out, TNVForm form, bool onlyMarked) {
  root.CalcStoredLen(true);
  if (form == TNVForm::Asc) {
    TNVAscWriter(out, onlyMarked).Write(root);
    return;
  }
  TNVBinaryWriter(out, onlyMarked).Write(root);
}

// The file an error was met in, unless it names one already.
template <class F>
static void InFile(const std::string& name, F body) {
  try {
    body();
  } catch (Exception& e) {
    if (e.Place().File.empty()) e.Place().File = name;
    throw;
  }
}

void LoadFromFile(TNVObj& root, const std::string& name) {
  if (!name.empty()) root.SetFileName(name);
  const std::string& fileName = root.GetFileName();
  if (fileName.empty()) root.RaiseError(nveNoFileName, "LoadFromFile");
  TNVForm form = FormOfFileName(fileName);
  root.ClearChildren();
  InFile(fileName, [&] {
    TFileStream file(fileName, fmOpenRead);
    LoadTree(root, file, form);
  });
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

bool SaveToFile(TNVObj& root, const std::string& name) {
  if (!name.empty()) root.SetFileName(name);
  const std::string fileName = root.GetFileName();
  if (fileName.empty()) root.RaiseError(nveNoFileName, "SaveToFile");
  TNVForm form = FormOfFileName(fileName);
  root.CalcStoredLen(true);
  TSavedFile saved = WriteTempFile(fileName, [&](TStream& out) { SaveTree(root, out, form); });
  // The binary file holds every record as it is now.
  if (form == TNVForm::Binary) root.SetModified(false);
  return saved.Commit();
}

TSavedFile WriteTempFile(const std::string& fileName, const std::function<void(TStream&)>& write) {
  TSavedFile saved;
  saved.FDest = fileName;
  InFile(fileName, [&] {
    std::unique_ptr<TStream> out;
    {
      // Created and registered as one step for an interruption.
      TInterruptBlock held;
      out = CreateTempFile(fileName, saved.FTemp);
      saved.FGuard = std::make_unique<TTempFileGuard>(saved.FTemp);
    }
    try {
      write(*out);
      if (auto* fs = dynamic_cast<TFileStream*>(out.get())) fs->Close();
      out.reset();
    } catch (...) {
      out.reset();
      DeleteFile(saved.FTemp);
      saved.FGuard.reset();
      saved.FTemp.clear();
      throw;
    }
  });
  return saved;
}

TSavedFile::~TSavedFile() {
  if (FGuard) {
    FGuard.reset();
    DeleteFile(FTemp);
  }
}

bool TSavedFile::Commit() {
  // A replaced destination keeps its permission bits.
  CopyFileMode(FDest, FTemp);
  // One atomic rename replaces the destination; on failure the converted
  // data stays in the temporary file (kept even when interrupted now) and the
  // warning names both files.
  FGuard.reset();
  return RenameFileReport(FTemp, FDest);
}

}  // namespace nv
