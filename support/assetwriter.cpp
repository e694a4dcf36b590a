// Placeholder until the format writer lands.
