#pragma once

// The sending switch as the windows other than the main one reach it.
namespace interruptor {

// The main window's menu holds the switch while the program runs; without it, the stored
// setting is the state.
bool EnvioActivo();

// Sets the switch: the main window's menu item, tray item and setting follow; without a main
// window the setting alone holds it.
void CambiarEnvio(bool activo);

} // namespace interruptor
