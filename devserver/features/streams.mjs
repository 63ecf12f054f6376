// Webcams and screen sharing: the server's side lives with the room voice (voice.mjs relays the
// stream windows' handshake and keeps who watches whom), so this feature adds nothing of its own.
export function register() {}
