#include <cstdint>

#include "Classes/shell/Encoding.h"
#include "protocol/Cipher.h"
