/*
 * Closing the import window only hides it, so it can be shown again.
 */
#include "Unit3/Unit3.h"

namespace velcor {

void TForm3::Button1Click(vcl::TObject*) { Hide(); }

}  // namespace velcor
