// A stand-in until the Plays screen exists: on the development host, the plays of the Plays
// folder, the text of a chosen script, and a way into each play.
import { useEffect, useState } from 'react';
import { errorText } from '../storage/error-text';
import { discoverPlays, type VaultPlay } from '../workspace/discovery';
import { useServices } from './services';

export function PlaysPreview({ onOpen }: { onOpen?: (play: VaultPlay) => void } = {}) {
  const { client } = useServices();
  const { vault } = client;
  const onDevHost = client.kind === 'dev';
  const [plays, setPlays] = useState<VaultPlay[] | null>(null);
  const [script, setScript] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    if (!onDevHost) return;
    let live = true;
    (async () => {
      await vault.open(await vault.defaultRoot());
      const found = await discoverPlays(vault);
      if (live) setPlays(found);
    })().catch((e: unknown) => live && setProblem(errorText(e)));
    return () => {
      live = false;
    };
  }, [onDevHost, vault]);

  if (!onDevHost) return null;
  const show = (play: VaultPlay) => {
    if (!play.script) return;
    vault.read(play.script).then(
      (r) => setScript(r.content),
      (e: unknown) => setProblem(errorText(e)),
    );
  };
  return (
    <section className="plays-preview" data-testid="plays-preview">
      <h2>Plays</h2>
      <ul>
        {(plays ?? []).map((p) => (
          <li key={p.dir}>
            <button type="button" className="plays-preview__title" data-testid="play-item" onClick={() => show(p)}>
              {p.title}
            </button>
            {onOpen && p.script ? (
              <button type="button" className="btn btn--small" data-testid="open-play" onClick={() => onOpen(p)}>
                Open
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {problem !== null && <p role="alert">{problem}</p>}
      {script !== null && (
        <pre className="plays-preview__text" data-testid="script-text">
          {script}
        </pre>
      )}
    </section>
  );
}
