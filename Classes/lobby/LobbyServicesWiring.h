#pragma once
// Plugs the account dialogs and the tool-server session into the lobby scene: fills
// CLobbyScene's service factories so that the face, add, bank and rank buttons and the
// account-completion tip open this library's dialogs. Call once at start-up, before the
// first lobby is built. payment_url: the shop's page (empty keeps the build's default).
#include <string>

void RegisterLobbyServices(const std::string& payment_url = {});
