// Opening the device search dialog from the main window.
#include "FloodApp/FloodApp.h"
#include "SetupUnit/SetupUnit.h"
#include "settings/PortList.h"

namespace velcor {

void TForm1::BitBtn2Click(TObject*) {
  if (!FloodForm) {
    FloodForm = new TFloodForm(this);
    FloodForm->DoCreate();
  }
  FloodForm->ComPorts.Assign(registryPortsOrFallback());
  FloodForm->Show();
}

}  // namespace velcor
