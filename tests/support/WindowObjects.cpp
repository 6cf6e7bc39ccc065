// The hand-made layouts of ProjectObjects.h put into a window's document: apart, so that the tests
// of the model link no window.
#include "support/ProjectObjects.h"

#include "workspace/TF_SMDI.h"

namespace testhelpers {

TStitchObject* addImage(TF_SMDI& w, int x, int y, int width, int height)
{
    return addImage(w.document(), x, y, width, height);
}

} // namespace testhelpers
