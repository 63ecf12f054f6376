// Saved playlists ship with the music feature; the page loads this script from its first
// version on, so it is served (empty) until then.
