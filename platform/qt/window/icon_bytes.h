#pragma once
// Icons and pictures made from the bytes of an image file (.ico, .png, .jpg).
#include <QIcon>

#include "platform/bytes.h"

namespace qm::qt {

// Every image the file holds (an .ico may carry several sizes); a null icon when none decodes.
QIcon iconFromBytes(const Bytes& bytes);

}  // namespace qm::qt
