// A loopback port pair that nothing listens on, for a test's own local service.
#pragma once

namespace pxh::test {

// A port P on 127.0.0.1 that is free now, with P + 21 (the service's FTP intake) free as well; 0 if none
// was found. Tests hand it to Pixhoard as PIXHOARD_LOCAL_PORT, so they never meet a user's own service.
int FreeServicePort();

} // namespace pxh::test
