// A stand-in until the Plays screen exists: on the development host, the plays of the Plays
// folder and the text of a chosen script, read through the page's one command client.
import { useEffect, useState } from 'react';
import { errorText } from '../storage/error-text';
import { discoverPlays, type VaultPlay } from '../workspace/discovery';
import { useServices } from './services';

export function PlaysPreview() {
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
    <section data-testid="plays-preview">
      <ul>
        {(plays ?? []).map((p) => (
          <li key={p.dir}>
            <button type="button" data-testid="play-item" onClick={() => show(p)}>
              {p.title}
            </button>
          </li>
        ))}
      </ul>
      {problem !== null && <p role="alert">{problem}</p>}
      {script !== null && <pre data-testid="script-text">{script}</pre>}
    </section>
  );
}
