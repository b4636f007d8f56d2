/*
 * Describes filtered data, a raw record with neither fields nor children.
 */
#include "records/types/NVAFObju.h"

namespace nv {

const TNVRecDesc TNVAFObj::RecDesc = {
    .Caption = "Filtered data",
    .Flags = ofRawData | ofHasData | ofNotStored,
};

}  // namespace nv
