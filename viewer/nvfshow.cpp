// nvfshow: shows the record tree of a Tarvex data file, or the fields of one
// record found by a path.
#include <cstdio>

#include "platform/SysUtils.h"
#include "viewer/Show.h"

int main(int argc, char** argv) {
  nv::InitDecimalSeparator();
  return nv::RunShow(argc, argv, stdout, stderr);
}
