// The program's compiled-in GResource bundle (icons, style), registered once on first use.
#pragma once

namespace tavrino {

void EnsureResourcesRegistered();

}  // namespace tavrino
