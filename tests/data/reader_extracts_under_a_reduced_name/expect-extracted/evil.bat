Report body
