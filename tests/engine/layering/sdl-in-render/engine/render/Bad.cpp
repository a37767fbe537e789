// A render file that includes SDL outside an sdl/ folder: the check must fail.
#include <SDL.h>
