/* A library the "needs" build of the test Travik.dll imports, as a vendor library may import a
 * driver library of its own. */
#include <stdint.h>

__declspec(dllexport) uint32_t TravikHelperVersion(void) { return 0x00C0FFEEu; }
