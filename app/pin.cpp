/*
 * Makes the window's keep-above state follow the pin box.
 */
#include "app/pin.h"

#include "app/main_window.h"

namespace tavrino {

void UpdatePin(MainWindow& window) {
  const int checked = window.PinChecked() ? 1 : 0;
  window.WriteAlwaysOnTop(checked == 1);
}

}  // namespace tavrino
