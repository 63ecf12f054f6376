// DM voice and video calls ship with the real-time media feature; the page loads this script
// from its first version on, so it is served (empty) until then.
