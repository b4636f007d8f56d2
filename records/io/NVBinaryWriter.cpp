#include "records/io/NVBinaryWriter.h"

#include "records/codec/PropUtl.h"
#include "records/io/NVIOState.h"

namespace nv {

void TNVBinaryWriter::Write(TNVObj& r) {
  if (r.GetRecID() != NVFID) {
    WriteRecord(r);
    return;
  }
  WriteChildren(r);
  FOut.SetSize(FOut.GetPosition());
}

void TNVBinaryWriter::WriteChildren(TNVObj& r) {
  for (TNVObj* c : r.Children())
    if (!FOnlyMarked || c->HasFlag(ofMarked)) WriteRecord(*c);
}

void TNVBinaryWriter::WriteRecord(TNVObj& r) {
  if (r.HasFlag(ofNotStored)) return;
  PrepareRecordForSave(r);
  FOut.WriteBuffer(r.GetData(), kHeaderSize);
  ClassWritePropsToStream(r, FirstFieldIndex, FOut);
  switch (r.GetDataKind()) {
    case TDataKind::Raw: {
      TStream& ds = r.GetDataStream();
      if (ds.GetSize() > 0) {
        ds.SetPosition(0);
        FOut.CopyFrom(ds, ds.GetSize());
      }
      break;
    }
    case TDataKind::Children: WriteChildren(r); break;
    case TDataKind::None: break;
  }
}

}  // namespace nv
