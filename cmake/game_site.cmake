# Lays the web build's page folder FROM into TO, the game folder's site/, when the page has been
# built; the files of an earlier build go first, so that the relay serves one build's page whole.
if(NOT EXISTS ${FROM}/index.html)
  return()
endif()
file(REMOVE_RECURSE ${TO})
file(COPY ${FROM}/ DESTINATION ${TO})
