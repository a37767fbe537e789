#include "Classes/net/Socket.h"
