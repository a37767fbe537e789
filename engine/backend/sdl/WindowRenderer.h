#pragma once
// The window's SDL renderer, chosen as engine/backend/RendererChoice.h says: the user's
// SDL_RENDER_DRIVER, else GL where a GPU draws it, else SDL's software renderer.
struct SDL_Renderer;
struct SDL_Window;

namespace eng {

// Null (SDL's error set) when no renderer at all can be made. Logs the pick and why.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window);

}  // namespace eng
