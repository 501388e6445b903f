// The intro's content as one run takes it. Every block is converted at build time from the
// files in loader/content (or a pack's own content folder) by tools/loadergen.
#include "loader/loader.h"

namespace loader {

LoaderContent shipped_content() {
  return LoaderContent{kShippedSettings, &kPictureBlock, kScrollText, kSong};
}

}  // namespace loader
