// End-to-end encryption of DMs ships with the messaging feature; the page loads this script
// from its first version on, so it is served (empty) until then.
